#include "documents/web/ZYRHTMLPaginator.h"

#include "documents/Logging.h"
#include "documents/web/HTMLPageFilling.h"
#include "documents/web/WebPageHost.h"
#include "foundation/objects/NotificationCenter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPageLayout>
#include <QPdfDocument>
#include <QScopeGuard>
#include <QUuid>

#include <cmath>

using namespace Qt::StringLiterals;

const QString ZYRHTMLPaginator::DidFinishNotification = u"HTMLPaginationDidFinishCreatingPaginatedPDF"_s;
const QString ZYRHTMLPaginator::PDFDocumentKey = u"PDFDocument"_s;

namespace {

// CSS pixels a point.
constexpr double CssPixelsPerPoint = 96.0 / 72.0;

// A page without a view lays out at width 0, so the root first takes the page's width.
// The answer: the head, the four parts, the body's own margins and the body elements in
// document order, with heights in CSS pixels.
//
// Each part is measured in a block of its own that keeps its margins (as the pages place
// it), and a table row with the spacing below it; a table's own margins and borders are
// what its height holds beside its rows. Every block is made before anything is measured,
// so that the document is laid out once, not again after each block.
//
// Nested body elements each bring their content again: once the HTML taken passes the
// budget, the answer is only that it is too large, before it costs the renderer more.
//
// Blocks made and a width set after the load have the renderer style and lay out the
// document again: when the load went in place, PreparingScript has already done both.
const QString MeasuringScript = uR"((function (width, budget) {
  var taken = 0;
  function take(html) {
    taken += html.length;
    if (taken > budget)
      throw 'too large';
    return html;
  }
  try {
  var root = document.documentElement;
  var prepared = window.juvoPrepared;
  prepared = !!prepared && prepared.root === root && prepared.width === width;
  if (!prepared)
    root.style.width = width + 'px';
  function unit(e) {
    if (prepared)
      return e.parentNode;
    var block = document.createElement('div');
    block.style.display = 'flow-root';
    e.parentNode.insertBefore(block, e);
    block.appendChild(e);
    return block;
  }
  function height(e) { return e ? e.getBoundingClientRect().height : 0; }
  var measured = [];
  function part(id) {
    var e = document.getElementById(id);
    if (!e || !e.parentNode)
      return null;
    var result = { html: take(e.outerHTML), element: unit(e) };
    measured.push(result);
    return result;
  }
  var body = document.body;
  var style = body ? getComputedStyle(body) : null;
  function edge(side) {
    return style ? (parseFloat(style['margin' + side]) || 0) + (parseFloat(style['padding' + side]) || 0) : 0;
  }
  var found = [];
  if (body) {
    var walker = document.createTreeWalker(body, NodeFilter.SHOW_ELEMENT);
    for (var e = walker.nextNode(); e; e = walker.nextNode()) {
      if (e.getAttribute('class') === 'juvo_body' && (e.tagName === 'DIV' || e.tagName === 'TABLE'))
        found.push(e);
    }
  }
  var answer = {
    head: document.head ? take(document.head.innerHTML) : '',
    headerAll: part('juvo_header_all'), headerFirst: part('juvo_header_first'),
    headerNotFirst: part('juvo_header_notfirst'), footer: part('juvo_footer'),
    body: [] };
  var tables = [];
  for (var f = 0; f < found.length; ++f) {
    var e = found[f];
    if (e.tagName === 'DIV') {
      var div = { kind: 'div', html: take(e.outerHTML), element: unit(e) };
      measured.push(div);
      answer.body.push(div);
      continue;
    }
    var open = take(e.cloneNode(false).outerHTML);
    var table = { kind: 'table', html: open.substring(0, open.lastIndexOf('</')), rows: [],
                  head: e.tHead ? { html: take(e.tHead.outerHTML), height: 0 } : null,
                  foot: e.tFoot ? { html: take(e.tFoot.outerHTML), height: 0 } : null };
    tables.push({ table: table, element: e, block: unit(e) });
    answer.body.push(table);
  }
  answer.edges = [edge('Top'), edge('Right'), edge('Bottom'), edge('Left')];
  for (var t = 0; t < tables.length; ++t) {
    var table = tables[t].table;
    var e = tables[t].element;
    var tableStyle = getComputedStyle(e);
    var spacing = tableStyle.borderCollapse === 'separate' ? parseFloat(tableStyle.borderSpacing.split(' ').pop()) || 0 : 0;
    var rows = 0;
    for (var i = 0; i < e.rows.length; ++i) {
      var row = e.rows[i];
      var section = row.parentNode === e.tHead ? 'head' : row.parentNode === e.tFoot ? 'foot' : 'body';
      var h = height(row) + spacing;
      rows += h;
      if (section === 'head')
        table.head.height += h;
      else if (section === 'foot')
        table.foot.height += h;
      table.rows.push({ html: take(row.outerHTML), height: h, section: section });
    }
    table.height = Math.max(0, height(tables[t].block) - rows);
  }
  for (var m = 0; m < measured.length; ++m) {
    measured[m].height = height(measured[m].element);
    delete measured[m].element;
  }
  return JSON.stringify(answer);
  } catch (error) {
    if (error !== 'too large')
      throw error;
    return JSON.stringify({ tooLarge: true });
  }
})(%1, %2))"_s;

// Given the parsed document before its load, makes the blocks the measuring script would
// and sets the root's width, and answers what it did. Only when no part or body element
// holds another and all lie in the body: otherwise the HTML the measuring script takes of
// one would depend on whether the blocks of others were made yet.
const QString PreparingScript = uR"(function (doc) {
  var width = %1;
  var body = doc.body;
  if (!body)
    return null;
  var parts = [];
  ['juvo_header_all', 'juvo_header_first', 'juvo_header_notfirst', 'juvo_footer'].forEach(function (id) {
    var e = doc.getElementById(id);
    if (e)
      parts.push(e);
  });
  var found = [];
  var outer = null;
  var walker = doc.createTreeWalker(body, NodeFilter.SHOW_ELEMENT);
  for (var e = walker.nextNode(); e; e = walker.nextNode()) {
    if (e.getAttribute('class') === 'juvo_body' && (e.tagName === 'DIV' || e.tagName === 'TABLE')) {
      if (outer && outer.contains(e))
        return null;
      outer = e;
      found.push(e);
    }
  }
  var all = parts.concat(found);
  for (var p = 0; p < parts.length; ++p) {
    if (parts[p] === body || !body.contains(parts[p]))
      return null;
    for (var a = 0; a < all.length; ++a) {
      if (all[a] !== parts[p] && (all[a].contains(parts[p]) || parts[p].contains(all[a])))
        return null;
    }
  }
  doc.documentElement.style.width = width + 'px';
  for (var u = 0; u < all.length; ++u) {
    var block = doc.createElement('div');
    block.style.display = 'flow-root';
    all[u].parentNode.insertBefore(block, all[u]);
    block.appendChild(all[u]);
  }
  return { root: doc.documentElement, width: width };
})"_s;

// How far the content of each sheet reaches past its bottom, in CSS pixels: the largest.
const QString OverflowScript = uR"((function () {
  var most = 0;
  var sheets = document.getElementsByClassName('juvo_sheet');
  for (var i = 0; i < sheets.length; ++i)
    most = Math.max(most, sheets[i].scrollHeight - sheets[i].clientHeight);
  return most;
})())"_s;

// The page margins gone, the body's margins kept inside each sheet, one sheet a page.
const QString SheetsStyle = u"@page { margin: 0 } html, body { margin: 0 !important; padding: 0 !important; width: auto !important }"
                            " .juvo_sheet { box-sizing: border-box; overflow: hidden; position: relative }"
                            " .juvo_sheet + .juvo_sheet { break-before: page }"_s;

// Turns the measured document into its sheets in place: the style after the head's own, a
// new body of the sheets. Once every image has loaded or failed, the title (which the
// print leaves out) becomes the one given. Answers -1 when the sheets hold what may still
// be loading then (a frame, an object, a style sheet): they are then loaded as a page of
// their own, whose load waits for all of it.
const QString SheetsInPlaceScript = uR"((function (parts) {
  var root = document.documentElement;
  var head = document.head;
  if (!head) {
    head = document.createElement('head');
    root.insertBefore(head, root.firstChild);
  }
  var style = document.createElement('style');
  style.textContent = parts[0];
  head.appendChild(style);
  var body = document.createElement('body');
  body.innerHTML = parts[1];
  if (document.body)
    root.replaceChild(body, document.body);
  else
    root.appendChild(body);
  function ready() { document.title = parts[2]; }
  var loading = body.querySelector('iframe, frame, object, embed, link, image, video, audio, input[type=image]') !== null;
  var styles = body.getElementsByTagName('style');
  for (var s = 0; s < styles.length; ++s)
    loading = loading || styles[s].textContent.indexOf('@import') >= 0;
  if (loading) {
    ready();
    return -1;
  }
  var pending = 1;
  function settled() {
    if (--pending === 0)
      ready();
  }
  var images = body.getElementsByTagName('img');
  for (var i = 0; i < images.length; ++i) {
    var image = images[i];
    // Nothing is in view in a page without one: a lazy image would never load.
    image.loading = 'eager';
    if (!image.complete) {
      ++pending;
      image.addEventListener('load', settled);
      image.addEventListener('error', settled);
    }
  }
  settled();
  return 0;
})(%1))"_s;

// The sheets, each page's body margins kept inside it.
QString sheetsBody(const QStringList &pages, QSizeF pixels, const QJsonArray &edges)
{
    const QString padding
        = u"%1px %2px %3px %4px"_s.arg(edges.at(0).toDouble()).arg(edges.at(1).toDouble()).arg(edges.at(2).toDouble()).arg(edges.at(3).toDouble());
    const QString sheet
        = u"<div class=\"juvo_sheet\" style=\"width: %1px; height: %2px; padding: %3\">\n"_s.arg(pixels.width()).arg(pixels.height()).arg(padding);
    QString html;
    for (qsizetype i = 0; i < pages.size(); ++i)
        html += sheet + HTMLPageFilling::withPageNumbers(pages.at(i), int(i + 1), int(pages.size())) + u"</div>\n"_s;
    return html;
}

// The sheets as a document of their own.
QByteArray sheetsDocument(const QString &head, const QString &body)
{
    return (u"<!DOCTYPE html>\n<html>\n<head>\n"_s + head + u"\n<style>"_s + SheetsStyle + u"</style>\n</head>\n<body>\n"_s + body + u"</body>\n</html>\n"_s)
        .toUtf8();
}

} // namespace

ZYRHTMLPaginator::ZYRHTMLPaginator(QObject *parent)
    : QObject(parent)
{
}

ZYRHTMLPaginator::~ZYRHTMLPaginator() = default;

bool ZYRHTMLPaginator::paginate(const QByteArray &html, const QString &folder, QString *error)
{
    QString failure;
    auto fail = [&] {
        qCWarning(lcDocuments).noquote() << "HTML pagination failed:" << failure;
        if (error)
            *error = failure;
        return false;
    };
    if (m_pageSize.width() < 1 || m_pageSize.height() < 1) {
        failure = u"The page size is empty."_s;
        return fail();
    }
    WebPageHost &host = WebPageHost::instance();
    // Whole pixels, a pixel short of the page: a sheet a fraction taller than the page the
    // printer makes of the points (A4 is 1122.5 pixels tall) would spill onto a second one.
    const QSizeF exact = m_pageSize * CssPixelsPerPoint;
    const QSizeF pixels(std::floor(exact.width()), std::floor(exact.height()) - 1);

    // The source stays mounted while its document becomes the sheets, which refer to its files.
    const QUrl source = host.mount(html, folder);
    QUrl printed;
    const auto release = qScopeGuard([&] {
        host.unmount(source);
        if (!printed.isEmpty())
            host.unmount(printed);
    });
    QVariant measured;
    if (host.load(source, &failure, 1, PreparingScript.arg(pixels.width())))
        measured = host.runScript(MeasuringScript.arg(pixels.width()).arg(HTMLPageFilling::MaximumSourceLength), &failure);
    const QJsonObject json = QJsonDocument::fromJson(measured.toString().toUtf8()).object();
    if (failure.isEmpty() && json.value(u"tooLarge"_s).toBool())
        failure = u"The template's header, footer and body parts hold more than %1 characters of HTML, nested body parts counted again: "
                  "too much to lay out as pages."_s.arg(HTMLPageFilling::MaximumSourceLength);
    std::optional<HTMLPageFilling::Source> filling;
    if (failure.isEmpty())
        filling = HTMLPageFilling::sourceFromJson(json, &failure);
    if (!filling)
        return fail();
    const QJsonArray edges = json.value(u"edges"_s).toArray();
    const double vertical = edges.at(0).toDouble() + edges.at(2).toDouble();

    // Heights are fractions that the sheets may round otherwise: when content reaches past
    // a sheet's end, the pages are filled again that much shorter, rather than clipped.
    double height = pixels.height() - vertical;
    std::optional<QStringList> pages;
    QByteArray pdf;
    const QPageLayout layout(QPageSize(m_pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait, QMarginsF());
    bool inPlace = true;
    for (int attempt = 0; attempt < 3 && pdf.isEmpty() && failure.isEmpty(); ++attempt) {
        pages = HTMLPageFilling::fillPages(*filling, height, &failure);
        if (!pages)
            return fail();
        const QString body = sheetsBody(*pages, pixels, edges);
        // Each step on the sheets may take as long as their number asks.
        const int sheets = int(pages->size());
        double overflow = -1;
        if (inPlace) {
            const QString ready = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QString parts = QString::fromUtf8(QJsonDocument(QJsonArray{SheetsStyle, body, ready}).toJson(QJsonDocument::Compact));
            inPlace = host.runScript(SheetsInPlaceScript.arg(parts), &failure, ready, sheets).toDouble() >= 0;
            if (inPlace && failure.isEmpty())
                overflow = host.runScript(OverflowScript, &failure, {}, sheets).toDouble();
        }
        if (!inPlace && failure.isEmpty()) {
            if (!printed.isEmpty())
                host.unmount(printed);
            printed = host.mount(sheetsDocument(filling->head, body), folder);
            if (host.load(printed, &failure, sheets))
                overflow = host.runScript(OverflowScript, &failure, {}, sheets).toDouble();
        }
        if (!failure.isEmpty())
            break;
        if (overflow > 0.5)
            height -= overflow + 1;
        else
            pdf = host.printToPdf(layout, &failure, sheets);
    }
    if (pdf.isEmpty()) {
        if (failure.isEmpty())
            failure = u"The pages' content does not fit their sheets."_s;
        return fail();
    }

    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(pdf);
    buffer->open(QIODevice::ReadOnly);
    auto document = std::make_unique<QPdfDocument>();
    document->load(buffer.get());
    if (document->status() != QPdfDocument::Status::Ready || document->pageCount() != pages->size()) {
        failure = u"The printed document has %1 pages instead of %2."_s.arg(document->pageCount()).arg(pages->size());
        return fail();
    }
    // The next document goes into a new renderer rather than one that would first have to
    // collect what these pages left behind.
    host.prepareFreshPage();
    m_document = std::move(document);
    m_buffer = std::move(buffer);
    m_pdfData = pdf;
    m_numberOfPages = int(pages->size());
    Q_EMIT didCreatePDFDocument(m_document.get());
    NotificationCenter::defaultCenter().post(DidFinishNotification, this, {{PDFDocumentKey, QVariant::fromValue(m_document.get())}});
    return true;
}
