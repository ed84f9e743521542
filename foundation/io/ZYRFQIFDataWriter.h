#pragma once

#include "foundation/Error.h"
#include "foundation/numbers/Decimal.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QBuffer;
class NumberFormatter;

// Writes Quicken Interchange Format text: an account list, a category list and the
// transactions of ordinary and investment accounts, record by record. Each operation
// writes its lines in one piece, so an operation that fails writes nothing.
class ZYRFQIFDataWriter
{
public:
    using DateFormatter = std::function<QString(const QDateTime &)>;
    using OptionalDecimal = std::optional<Decimal>;
    using OptionalText = std::optional<QString>;
    using ErrorPlace = std::optional<Error> *;

    ZYRFQIFDataWriter();
    ~ZYRFQIFDataWriter();
    ZYRFQIFDataWriter(const ZYRFQIFDataWriter &) = delete;
    ZYRFQIFDataWriter &operator=(const ZYRFQIFDataWriter &) = delete;

    // Where the text goes: a stream into memory made on first use, unless the caller set
    // a device of its own (not owned) before writing.
    QIODevice *stream();
    void setStream(QIODevice *device);
    // What went into the memory stream so far (empty for a device of the caller's).
    QByteArray dataWrittenToMemoryStream() const;
    // An encoding name ("UTF-8", "ISO-8859-1", "windows-1252"); UTF-8 at first.
    QString encoding() const { return m_encoding; }
    void setEncoding(const QString &encoding) { m_encoding = encoding; }
    // The date alone in the user's short date style, unless set.
    DateFormatter dateFormatter();
    void setDateFormatter(DateFormatter formatter) { m_dateFormatter = std::move(formatter); }
    // The decimal style of the user's locale with at least two fraction digits, unless set.
    NumberFormatter &amountFormatter();
    void setAmountFormatter(std::unique_ptr<NumberFormatter> formatter);

    bool beginWriting(ErrorPlace error = nullptr);
    bool endWriting(ErrorPlace error = nullptr);
    bool writeExportHeaderName(const QString &name, const QString &type, ErrorPlace error = nullptr);

    bool beginAccountList(ErrorPlace error = nullptr);
    bool writeAccountName(const QString &name, int type, const QString &description, const OptionalDecimal &balance, const OptionalDecimal &creditLimit,
                          const OptionalDecimal &salesTaxRate, ErrorPlace error = nullptr);
    bool endAccountList(ErrorPlace error = nullptr);

    bool beginCategoryList(ErrorPlace error = nullptr);
    bool writeCategoryName(const QString &name, int type, const QString &description, bool taxible, const OptionalText &taxCode, ErrorPlace error = nullptr);
    bool endCategoryList(ErrorPlace error = nullptr);

    bool beginTransactionListAccountName(const QString &name, int type, ErrorPlace error = nullptr);
    bool endTransactionList(ErrorPlace error = nullptr);

    bool writeNonInvesmtmentTransactionAmount(const OptionalDecimal &amount, const QDateTime &date, int cleared, const OptionalText &refNum,
                                              const OptionalText &payee, const OptionalText &memo, const OptionalText &address, const OptionalText &category,
                                              ErrorPlace error = nullptr);
    bool writeNonInvesmtmentTransferAmount(const OptionalDecimal &amount, const QDateTime &date, int cleared, const OptionalText &refNum,
                                           const OptionalText &payee, const OptionalText &memo, const OptionalText &address, const QString &account,
                                           ErrorPlace error = nullptr);
    bool writeNonInvesmtmentSplitTransactionAmount(const OptionalDecimal &amount, const QDateTime &date, int cleared, const OptionalText &refNum,
                                                   const OptionalText &payee, const OptionalText &memo, const OptionalText &address,
                                                   ErrorPlace error = nullptr);
    // The address is accepted and not written.
    bool writeRawNonInvesmtmentTransactionAmount(const OptionalDecimal &amount, const QDateTime &date, int cleared, const OptionalText &refNum,
                                                 const OptionalText &payee, const OptionalText &memo, const OptionalText &address, const OptionalText &lField,
                                                 ErrorPlace error = nullptr);

    bool writeNonInvesmtmentSplitItemAmount(const OptionalDecimal &amount, const OptionalText &memo, const OptionalText &category, ErrorPlace error = nullptr);
    bool writeNonInvesmtmentSplitTransferItemAmount(const OptionalDecimal &amount, const OptionalText &memo, const QString &account,
                                                    ErrorPlace error = nullptr);
    bool writeRawNonInvesmtmentSplitItemAmount(const OptionalDecimal &amount, const OptionalText &memo, const OptionalText &sField, ErrorPlace error = nullptr);

    bool writeInvesmtmentTransactionType(int type, const OptionalText &security, const QDateTime &date, const OptionalDecimal &price,
                                         const OptionalDecimal &quantity, const OptionalDecimal &commission, const OptionalDecimal &transactionAmount,
                                         int cleared, const OptionalText &payee, const OptionalText &memo, ErrorPlace error = nullptr);
    bool writeInvesmtmentTransferType(int type, const OptionalText &security, const QDateTime &date, const OptionalDecimal &price,
                                      const OptionalDecimal &quantity, const OptionalDecimal &commission, const OptionalDecimal &transactionAmount, int cleared,
                                      const OptionalText &payee, const OptionalText &memo, const QString &account, const OptionalDecimal &transferAmount,
                                      ErrorPlace error = nullptr);
    bool writeInvesmtmentSplitSecurity(const OptionalText &security, const QDateTime &date, const OptionalDecimal &ratio, int cleared, const OptionalText &memo,
                                       ErrorPlace error = nullptr);
    bool writeRawInvesmtmentTransactionType(int type, const OptionalText &security, const QDateTime &date, const OptionalDecimal &price,
                                            const OptionalDecimal &qField, const OptionalDecimal &commission, const OptionalDecimal &transactionAmount,
                                            int cleared, const OptionalText &payee, const OptionalText &memo, const OptionalText &lField,
                                            const OptionalDecimal &lFieldAmount, ErrorPlace error = nullptr);

    bool endTransaction(ErrorPlace error = nullptr);

    static QString stringForAccountType(int type);
    static QString stringForInvestmentAction(int action);

    // Writes the text in the writer's encoding, in one piece; fails without writing when
    // the encoding cannot hold the text or the stream refuses it.
    bool wrtieStringToStream(const QString &text, ErrorPlace error = nullptr);

private:
    QString amountText(const Decimal &amount);
    QString rawNonInvestmentLines(const OptionalDecimal &amount, const QDateTime &date, int cleared, const OptionalText &refNum, const OptionalText &payee,
                                  const OptionalText &memo, const OptionalText &lField);
    QString rawSplitItemLines(const OptionalDecimal &amount, const OptionalText &memo, const OptionalText &sField);

    std::unique_ptr<QBuffer> m_memoryStream;
    QIODevice *m_stream = nullptr;
    QString m_encoding;
    DateFormatter m_dateFormatter;
    std::unique_ptr<NumberFormatter> m_amountFormatter;
};
