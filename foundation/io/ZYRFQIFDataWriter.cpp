/*
 * Turns accounts, categories and transactions into tagged text lines, one letter and a value per
 * line, and writes them to a device. The public operations build their lines as a QString, partly
 * through shared raw helpers, and all output passes through wrtieStringToStream(), which encodes
 * the text and writes it to stream(). Callers open the device with beginWriting(), then start a
 * list, write its records and end it. Account and category records carry their own closing "^",
 * while a transaction stays open, so that split items can follow it, until endTransaction() writes
 * that line. Stream and formatters are made on first use unless set beforehand.
 */
#include "foundation/io/ZYRFQIFDataWriter.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/numbers/NumberFormatter.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// These two codes produce a cleared line in clearedLine(); other values leave the line out.
constexpr int ClearedCode = 1;
constexpr int ReconciledCode = 2;
// Must stay the index of "StkSplit" in InvestmentActions, since writeInvesmtmentSplitSecurity()
// passes it through the same lookup as a caller's action code.
constexpr int StockSplitAction = 34;
// These two are indexes into AccountTypes, singled out because beginTransactionListAccountName()
// gives their transaction lists the heading of an investment account.
constexpr int MutualFundAccount = 4;
constexpr int RetirementAccount = 5;

// The position is the account type code callers pass, so the order must not change: 0 is "Bank", 3
// is "Invst", 7 is "Oth L". Entry 0 also stands in for codes out of range.
const std::array<QString, 8> AccountTypes{u"Bank"_s, u"Cash"_s, u"CCard"_s, u"Invst"_s, u"MutualFund"_s, u"401k/403B"_s, u"Oth A"_s, u"Oth L"_s};

// Indexed by the caller's action code, so a new entry belongs at the end: one put in earlier would
// shift the codes after it, StockSplitAction (34, the last entry) among them.
const std::array<QString, 35> InvestmentActions{u"Cash"_s,      u"Buy"_s,        u"BuyX"_s,     u"Sell"_s,     u"SellX"_s,   u"BuyToCover"_s, u"BuyToCoverX"_s,
                                                u"SellShort"_s, u"SellShortX"_s, u"CGLong"_s,   u"CGLongX"_s,  u"CGMid"_s,   u"CGMidX"_s,     u"CGShort"_s,
                                                u"CGShortX"_s,  u"Div"_s,        u"DivX"_s,     u"IntInc"_s,   u"IntIncX"_s, u"MargInt"_s,    u"MargIntX"_s,
                                                u"RtnCap"_s,    u"RtnCapX"_s,    u"ReinvDiv"_s, u"ReinvInt"_s, u"ReinvLg"_s, u"ReinvMd"_s,    u"ReinvSh"_s,
                                                u"XIn"_s,       u"XOut"_s,       u"MiscExp"_s,  u"MiscExpX"_s, u"MiscInc"_s, u"MiscIncX"_s,   u"StkSplit"_s};

// Kept as a plain C string because Q_ASSERT_X takes one; checkName() converts it to a QString for
// the error.
const char *const MissingNameMessage = "We have to have an account name";

// Gives the basic unit of the output: line(u'N', u"Food"_s) yields "NFood" and a newline.
QString line(QChar letter, const QString &field)
{
    return letter + field + u'\n';
}

// A missing field drops the whole line, but a field that is present and empty still yields the
// bare letter.
QString optionalLine(QChar letter, const std::optional<QString> &field)
{
    return field ? line(letter, *field) : QString();
}

QString header(const QString &name, const QString &type)
{
    // Both values go in with one arg() call, so a "%2" inside the name is kept as text rather than
    // replaced by the type.
    return u"!%1:%2\n"_s.arg(name, type);
}

QString clearedLine(int cleared)
{
    if (cleared == ClearedCode)
        return u"Cc\n"_s;
    if (cleared == ReconciledCode)
        return u"CR\n"_s;
    return {};
}

// The brackets set a transfer's account apart from a category, as both are written under the same
// letter: "Savings" becomes "[Savings]".
QString transferField(const QString &account)
{
    return u'[' + account + u']';
}

// Always returns false, so a caller can store the error and leave in one statement. A null place
// drops the error; on success the place is not touched, so an earlier error stays in it.
bool fail(std::optional<Error> *place, Error error)
{
    if (place)
        *place = std::move(error);
    return false;
}

// An empty name is the caller's mistake; a release build still refuses it.
bool checkName(const QString &name, std::optional<Error> *place)
{
    if (!name.isEmpty())
        return true;
    // Stops a build with assertions on; elsewhere control goes on to the error below.
    Q_ASSERT_X(false, "ZYRFQIFDataWriter", MissingNameMessage);
    return fail(place, Error(Error::Domain::General, Error::GeneralInvalidArgument, QString::fromLatin1(MissingNameMessage)));
}

} // namespace

ZYRFQIFDataWriter::ZYRFQIFDataWriter()
    : m_encoding(u"UTF-8"_s)
{
}

// Defined here, not in the header, because QBuffer and NumberFormatter are only forward declared
// there and unique_ptr needs the complete types to delete them.
ZYRFQIFDataWriter::~ZYRFQIFDataWriter() = default;

// m_stream is the pointer used for writing in both cases; m_memoryStream is set only when the
// writer owns the device. The buffer made here is not yet open, which is left to beginWriting().
QIODevice *ZYRFQIFDataWriter::stream()
{
    if (!m_stream) {
        m_memoryStream = std::make_unique<QBuffer>();
        m_stream = m_memoryStream.get();
    }
    return m_stream;
}

// Destroys the memory stream and the bytes in it, so dataWrittenToMemoryStream() must be read
// first. A null device makes the next stream() call start a new, unopened memory stream.
void ZYRFQIFDataWriter::setStream(QIODevice *device)
{
    m_memoryStream.reset();
    m_stream = device;
}

QByteArray ZYRFQIFDataWriter::dataWrittenToMemoryStream() const
{
    return m_memoryStream ? m_memoryStream->data() : QByteArray();
}

// Returns a copy of the function, so one already fetched is unaffected by a later
// setDateFormatter().
ZYRFQIFDataWriter::DateFormatter ZYRFQIFDataWriter::dateFormatter()
{
    if (!m_dateFormatter)
        m_dateFormatter = [](const QDateTime &date) { return CalendarDate::localizedShortFormatString(date); };
    return m_dateFormatter;
}

// The reference is valid until setAmountFormatter() replaces the object. Passing null there brings
// the default back on the next call.
NumberFormatter &ZYRFQIFDataWriter::amountFormatter()
{
    if (!m_amountFormatter) {
        m_amountFormatter = std::make_unique<NumberFormatter>();
        m_amountFormatter->setNumberStyle(NumberFormatter::Style::Decimal);
        m_amountFormatter->setMinimumFractionDigits(2);
    }
    return *m_amountFormatter;
}

void ZYRFQIFDataWriter::setAmountFormatter(std::unique_ptr<NumberFormatter> formatter)
{
    m_amountFormatter = std::move(formatter);
}

bool ZYRFQIFDataWriter::beginWriting(ErrorPlace error)
{
    QIODevice *device = stream();
    // A device the caller has already opened is used as it is, with its mode and position
    // unchanged.
    if (device->isOpen())
        return true;
    if (device->open(QIODevice::WriteOnly))
        return true;
    return fail(error, Error(Error::Domain::Stream, Error::StreamWriteFailed, device->errorString()));
}

// Neither closes nor flushes the device: the caller decides when to close its own, and the memory
// stream stays readable through dataWrittenToMemoryStream().
bool ZYRFQIFDataWriter::endWriting(ErrorPlace)
{
    return true;
}

bool ZYRFQIFDataWriter::writeExportHeaderName(const QString &name, const QString &type, ErrorPlace error)
{
    return wrtieStringToStream(header(name, type), error);
}

bool ZYRFQIFDataWriter::beginAccountList(ErrorPlace error)
{
    // Opens the block that endAccountList() closes with "!Clear:AutoSwitch"; the account records
    // go between the two.
    return wrtieStringToStream(header(u"Option"_s, u"AutoSwitch"_s) + u"!Account\n"_s, error);
}

bool ZYRFQIFDataWriter::writeAccountName(const QString &name, int type, const QString &description, const OptionalDecimal &balance,
                                         const OptionalDecimal &creditLimit, const OptionalDecimal &salesTaxRate, ErrorPlace error)
{
    if (!checkName(name, error))
        return false;
    QString text = line(u'N', name) + line(u'T', stringForAccountType(type));
    // The decimals of an account record use Decimal's own toString(), so a formatter given to
    // setAmountFormatter() has no effect on them.
    if (salesTaxRate)
        text += line(u'R', salesTaxRate->toString());
    if (!description.isEmpty())
        text += line(u'D', description);
    if (creditLimit)
        text += line(u'L', creditLimit->toString());
    if (balance)
        text += line(u'$', balance->toString());
    // The record ends in the same write as its fields, so no endTransaction() call belongs after
    // it.
    text += u"^\n"_s;
    return wrtieStringToStream(text, error);
}

bool ZYRFQIFDataWriter::endAccountList(ErrorPlace error)
{
    return wrtieStringToStream(header(u"Clear"_s, u"AutoSwitch"_s), error);
}

bool ZYRFQIFDataWriter::beginCategoryList(ErrorPlace error)
{
    return wrtieStringToStream(header(u"Type"_s, u"Cat"_s), error);
}

bool ZYRFQIFDataWriter::writeCategoryName(const QString &name, int type, const QString &description, bool taxible, const OptionalText &taxCode,
                                          ErrorPlace error)
{
    if (!checkName(name, error))
        return false;
    QString text = line(u'N', name);
    // Type 1 is marked "I", types 0 and 2 "E"; another value, such as 3, writes neither mark and
    // is not an error.
    if (type == 1)
        text += u"I\n"_s;
    else if (type == 0 || type == 2)
        text += u"E\n"_s;
    if (!description.isEmpty())
        text += line(u'D', description);
    if (taxible)
        text += u"T\n"_s;
    text += optionalLine(u'R', taxCode);
    text += u"^\n"_s;
    return wrtieStringToStream(text, error);
}

bool ZYRFQIFDataWriter::endCategoryList(ErrorPlace)
{
    return true;
}

bool ZYRFQIFDataWriter::beginTransactionListAccountName(const QString &name, int type, ErrorPlace error)
{
    if (!checkName(name, error))
        return false;
    // The account record keeps the account's own type while the list heading may differ: type 4
    // gives "TMutualFund" but "!Type:Invst", and type 0 gives "TBank" and "!Type:Bank".
    const QString listType = type == MutualFundAccount || type == RetirementAccount ? u"Invst"_s : stringForAccountType(type);
    return wrtieStringToStream(u"!Account\n"_s + line(u'N', name) + line(u'T', stringForAccountType(type)) + u"^\n"_s + u"!Type:"_s + listType + u'\n', error);
}

// Nothing closes a transaction list in the output, so this succeeds without touching the stream.
bool ZYRFQIFDataWriter::endTransactionList(ErrorPlace)
{
    return true;
}

bool ZYRFQIFDataWriter::writeNonInvesmtmentTransactionAmount(const OptionalDecimal &amount, const QDateTime &date, int cleared, const OptionalText &refNum,
                                                             const OptionalText &payee, const OptionalText &memo, const OptionalText &address,
                                                             const OptionalText &category, ErrorPlace error)
{
    return writeRawNonInvesmtmentTransactionAmount(amount, date, cleared, refNum, payee, memo, address, category, error);
}

bool ZYRFQIFDataWriter::writeNonInvesmtmentTransferAmount(const OptionalDecimal &amount, const QDateTime &date, int cleared, const OptionalText &refNum,
                                                          const OptionalText &payee, const OptionalText &memo, const OptionalText &address,
                                                          const QString &account, ErrorPlace error)
{
    return writeRawNonInvesmtmentTransactionAmount(amount, date, cleared, refNum, payee, memo, address, transferField(account), error);
}

// Writes the head of a split transaction, without an "L" line because the categories are on its
// items. The items must follow before endTransaction().
bool ZYRFQIFDataWriter::writeNonInvesmtmentSplitTransactionAmount(const OptionalDecimal &amount, const QDateTime &date, int cleared, const OptionalText &refNum,
                                                                  const OptionalText &payee, const OptionalText &memo, const OptionalText &address,
                                                                  ErrorPlace error)
{
    return writeRawNonInvesmtmentTransactionAmount(amount, date, cleared, refNum, payee, memo, address, std::nullopt, error);
}

bool ZYRFQIFDataWriter::writeRawNonInvesmtmentTransactionAmount(const OptionalDecimal &amount, const QDateTime &date, int cleared, const OptionalText &refNum,
                                                                const OptionalText &payee, const OptionalText &memo, const OptionalText &,
                                                                const OptionalText &lField, ErrorPlace error)
{
    return wrtieStringToStream(rawNonInvestmentLines(amount, date, cleared, refNum, payee, memo, lField), error);
}

QString ZYRFQIFDataWriter::rawNonInvestmentLines(const OptionalDecimal &amount, const QDateTime &date, int cleared, const OptionalText &refNum,
                                                 const OptionalText &payee, const OptionalText &memo, const OptionalText &lField)
{
    // A missing amount is written as zero, so the "T" line is always present, unlike in investment
    // records, where an absent amount drops its line.
    return line(u'D', dateFormatter()(date)) + line(u'T', amountText(amount.value_or(Decimal::fromInt(0)))) + clearedLine(cleared) + optionalLine(u'N', refNum)
        + optionalLine(u'P', payee) + optionalLine(u'M', memo) + optionalLine(u'L', lField);
}

bool ZYRFQIFDataWriter::writeNonInvesmtmentSplitItemAmount(const OptionalDecimal &amount, const OptionalText &memo, const OptionalText &category,
                                                           ErrorPlace error)
{
    return writeRawNonInvesmtmentSplitItemAmount(amount, memo, category, error);
}

bool ZYRFQIFDataWriter::writeNonInvesmtmentSplitTransferItemAmount(const OptionalDecimal &amount, const OptionalText &memo, const QString &account,
                                                                   ErrorPlace error)
{
    return writeRawNonInvesmtmentSplitItemAmount(amount, memo, transferField(account), error);
}

bool ZYRFQIFDataWriter::writeRawNonInvesmtmentSplitItemAmount(const OptionalDecimal &amount, const OptionalText &memo, const OptionalText &sField,
                                                              ErrorPlace error)
{
    return wrtieStringToStream(rawSplitItemLines(amount, memo, sField), error);
}

QString ZYRFQIFDataWriter::rawSplitItemLines(const OptionalDecimal &amount, const OptionalText &memo, const OptionalText &sField)
{
    // Split amounts are written with the opposite sign to the one passed in: an item of -12.5
    // comes out as positive 12.5. A missing amount counts as zero.
    const Decimal reversed = zyrfDecimalNumberByNegatingNumber(amount.value_or(Decimal::fromInt(0)));
    return line(u'$', amountText(reversed)) + optionalLine(u'E', memo) + optionalLine(u'S', sField);
}

bool ZYRFQIFDataWriter::writeInvesmtmentTransactionType(int type, const OptionalText &security, const QDateTime &date, const OptionalDecimal &price,
                                                        const OptionalDecimal &quantity, const OptionalDecimal &commission,
                                                        const OptionalDecimal &transactionAmount, int cleared, const OptionalText &payee,
                                                        const OptionalText &memo, ErrorPlace error)
{
    return writeRawInvesmtmentTransactionType(type, security, date, price, quantity, commission, transactionAmount, cleared, payee, memo, std::nullopt,
                                              std::nullopt, error);
}

// Differs from a plain investment transaction by the bracketed account in the "L" line and, when
// given, the transfer amount in a "$" line after it.
bool ZYRFQIFDataWriter::writeInvesmtmentTransferType(int type, const OptionalText &security, const QDateTime &date, const OptionalDecimal &price,
                                                     const OptionalDecimal &quantity, const OptionalDecimal &commission,
                                                     const OptionalDecimal &transactionAmount, int cleared, const OptionalText &payee, const OptionalText &memo,
                                                     const QString &account, const OptionalDecimal &transferAmount, ErrorPlace error)
{
    return writeRawInvesmtmentTransactionType(type, security, date, price, quantity, commission, transactionAmount, cleared, payee, memo,
                                              transferField(account), transferAmount, error);
}

bool ZYRFQIFDataWriter::writeInvesmtmentSplitSecurity(const OptionalText &security, const QDateTime &date, const OptionalDecimal &ratio, int cleared,
                                                      const OptionalText &memo, ErrorPlace error)
{
    // The ratio travels in the quantity field and so appears on the "Q" line; price, commission,
    // total and payee are left out.
    return writeRawInvesmtmentTransactionType(StockSplitAction, security, date, std::nullopt, ratio, std::nullopt, std::nullopt, cleared, std::nullopt, memo,
                                              std::nullopt, std::nullopt, error);
}

bool ZYRFQIFDataWriter::writeRawInvesmtmentTransactionType(int type, const OptionalText &security, const QDateTime &date, const OptionalDecimal &price,
                                                           const OptionalDecimal &qField, const OptionalDecimal &commission,
                                                           const OptionalDecimal &transactionAmount, int cleared, const OptionalText &payee,
                                                           const OptionalText &memo, const OptionalText &lField, const OptionalDecimal &lFieldAmount,
                                                           ErrorPlace error)
{
    // Date and action are always written; the other lines appear only when their value is present,
    // or for the cleared line when the code is a known one. The "^" is left to endTransaction().
    QString text = line(u'D', dateFormatter()(date)) + line(u'N', stringForInvestmentAction(type)) + optionalLine(u'Y', security);
    if (price)
        text += line(u'I', amountText(*price));
    if (qField)
        text += line(u'Q', amountText(*qField));
    if (transactionAmount)
        text += line(u'T', amountText(*transactionAmount));
    text += clearedLine(cleared) + optionalLine(u'P', payee) + optionalLine(u'M', memo);
    if (commission)
        text += line(u'O', amountText(*commission));
    text += optionalLine(u'L', lField);
    // This amount bypasses amountText(), so it does not follow the amount formatter as the price,
    // quantity, total and commission do.
    if (lFieldAmount)
        text += line(u'$', lFieldAmount->toString());
    return wrtieStringToStream(text, error);
}

bool ZYRFQIFDataWriter::endTransaction(ErrorPlace error)
{
    return wrtieStringToStream(u"^\n"_s, error);
}

QString ZYRFQIFDataWriter::stringForAccountType(int type)
{
    // The range is checked before the cast to size_t, so a negative code gives "Bank" instead of a
    // huge index.
    return type >= 0 && type < int(AccountTypes.size()) ? AccountTypes[size_t(type)] : AccountTypes[0];
}

QString ZYRFQIFDataWriter::stringForInvestmentAction(int action)
{
    // Codes outside 0 to 34 fall back to "Cash" without an error, so a caller with a wrong code
    // gets a valid-looking record.
    return action >= 0 && action < int(InvestmentActions.size()) ? InvestmentActions[size_t(action)] : InvestmentActions[0];
}

QString ZYRFQIFDataWriter::amountText(const Decimal &amount)
{
    return amountFormatter().stringForObjectValue(QVariant::fromValue(amount));
}

bool ZYRFQIFDataWriter::wrtieStringToStream(const QString &text, ErrorPlace error)
{
    // Looked up anew on each write, so setEncoding() applies from the next write on and leaves
    // earlier bytes as they were. The local array also keeps the name alive for both converters
    // below.
    const QByteArray encodingName = m_encoding.toLatin1();
    QStringEncoder encoder(encodingName.constData(), QStringConverter::Flag::Stateless);
    QStringDecoder decoder(encodingName.constData(), QStringConverter::Flag::Stateless);
    QByteArray bytes;
    // An encoding name Qt does not know leaves the converters invalid and ends in the same error
    // as text that does not fit. With ISO-8859-1, "é" survives the round trip, but "€" comes back
    // changed and is refused.
    bool lossless = encoder.isValid() && decoder.isValid();
    if (lossless) {
        bytes = encoder.encode(text);
        // Encoders put a substitute in for what they cannot hold; reading back shows it.
        lossless = !encoder.hasError() && QString(decoder.decode(bytes)) == text;
    }
    if (!lossless) {
        return fail(error,
                    Error(Error::Domain::General, Error::GeneralWriteInapplicableStringEncoding,
                          QVariantMap{{Error::LocalizedDescriptionKey, u"The text cannot be written in the encoding %1."_s.arg(m_encoding)},
                                      {Error::StringEncodingKey, m_encoding}}));
    }
    // The device is fetched only after the text has passed the encoding check, so a refused text
    // leaves the stream untouched.
    QIODevice *device = stream();
    if (device->write(bytes) < 0)
        return fail(error, Error(Error::Domain::Stream, Error::StreamWriteFailed, device->errorString()));
    return true;
}
