#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QVariantMap>

#include <optional>

// A document's page set-up: paper, orientation and margins as a QPageLayout, plus the
// flags printing takes from it (pagination in each direction, centring, header and
// footer). Stored as a dictionary of plain values, or as that dictionary in a binary
// property list where a field holds data.
class PageSetup
{
public:
    // How content wider or taller than a page is printed.
    enum class Pagination { Automatic = 0, FitToPage = 1, Clip = 2 };

    // Letter (or A4 outside the imperial measurement system), portrait, 72 points left
    // and right, 90 points top and bottom, automatic pagination, no centring.
    PageSetup();
    explicit PageSetup(const QPageLayout &layout);

    QPageLayout pageLayout() const { return m_layout; }
    void setPageLayout(const QPageLayout &layout) { m_layout = layout; }

    Pagination horizontalPagination() const { return m_horizontalPagination; }
    void setHorizontalPagination(Pagination pagination) { m_horizontalPagination = pagination; }
    Pagination verticalPagination() const { return m_verticalPagination; }
    void setVerticalPagination(Pagination pagination) { m_verticalPagination = pagination; }
    bool isHorizontallyCentered() const { return m_horizontallyCentered; }
    void setHorizontallyCentered(bool centered) { m_horizontallyCentered = centered; }
    bool isVerticallyCentered() const { return m_verticallyCentered; }
    void setVerticallyCentered(bool centered) { m_verticallyCentered = centered; }
    bool printsHeaderAndFooter() const { return m_headerAndFooter; }
    void setPrintsHeaderAndFooter(bool print) { m_headerAndFooter = print; }

    QVariantMap dictionary() const;
    // Nothing when the paper size or a margin is missing, or any value is of the wrong
    // type or out of range (empty or oversized paper, margins that leave no room); absent
    // flags take their defaults.
    static std::optional<PageSetup> fromDictionary(const QVariantMap &dictionary, QString *error = nullptr);

    // The dictionary as a binary property list, and back.
    QByteArray data() const;
    static std::optional<PageSetup> fromData(const QByteArray &data, QString *error = nullptr);

    // The application's shared page set-up, used where a document has none of its own.
    static PageSetup &shared();
    // Tests: restores the shared page set-up to the default.
    static void resetShared();

    friend bool operator==(const PageSetup &a, const PageSetup &b);
    friend bool operator!=(const PageSetup &a, const PageSetup &b) { return !(a == b); }

private:
    QPageLayout m_layout;
    Pagination m_horizontalPagination = Pagination::Automatic;
    Pagination m_verticalPagination = Pagination::Automatic;
    bool m_horizontallyCentered = false;
    bool m_verticallyCentered = false;
    bool m_headerAndFooter = false;
};
