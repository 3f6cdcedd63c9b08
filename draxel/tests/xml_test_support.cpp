/*
 * Checks exported XML in two ways: by parsing it in the process with libxml2 and querying it with
 * XPath, and by running the xmllint program on a temporary file. The document object owns the
 * parsed tree and gathers the parser's messages while it is constructed; queries then only read
 * the tree. Expected texts come from files in a folder set at build time.
 */
#include "xml_test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <libxml/parser.h>
#include <libxml/xpath.h>

namespace {
void collectError(void *context, const char *format, ...) {
  auto *error = static_cast<QString *>(context);
  va_list args;
  va_start(args, format);
  *error += QString::vasprintf(format, args);
  va_end(args);
}
} // namespace

XmlDocument::XmlDocument(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  xmlSetGenericErrorFunc(&error_, collectError);
  // The length is that of the UTF-8 bytes, not of the QString. "export.xml" only names the
  // document, no such file is opened, and XML_PARSE_NONET forbids network access.
  doc_ = xmlReadMemory(bytes.constData(), int(bytes.size()), "export.xml", "UTF-8", XML_PARSE_NONET);
  // The handler outlives the parse, so it is put back to the default; otherwise later errors would
  // be written through a pointer to this object's string.
  xmlSetGenericErrorFunc(nullptr, nullptr);
}

XmlDocument::~XmlDocument() {
  if (doc_) xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
}

QStringList XmlDocument::values(const QString &xpath) const {
  QStringList out;
  if (!doc_) return out;
  xmlXPathContextPtr context = xmlXPathNewContext(static_cast<xmlDocPtr>(doc_));
  xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath.toUtf8().constData(), context);
  // An expression that does not compile gives no result, and one such as count(//a) gives no node
  // set; both end as an empty list.
  if (result && result->nodesetval) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlChar *content = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
      out.append(QString::fromUtf8(reinterpret_cast<const char *>(content)));
      xmlFree(content);
    }
  }
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  return out;
}

double XmlDocument::number(const QString &xpath) const {
  if (!doc_) return -1;
  xmlXPathContextPtr context = xmlXPathNewContext(static_cast<xmlDocPtr>(doc_));
  xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath.toUtf8().constData(), context);
  // The result is -1 for a failed expression, which no count(...) can yield, while text that is
  // not a number comes out as NaN.
  const double value = result ? xmlXPathCastToNumber(result) : -1;
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  return value;
}

QString xmllintErrors(const QString &text) {
  QTemporaryFile file;
  if (!file.open()) return QStringLiteral("no temporary file");
  file.write(text.toUtf8());
  // xmllint opens the file by name in another process, so buffered bytes must be written out
  // first.
  file.flush();
  QProcess lint;
  lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"), file.fileName()});
  // The wait, 30 seconds at most, also fails when xmllint could not be started.
  if (!lint.waitForFinished(30000)) return QStringLiteral("xmllint did not finish");
  if (lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0) return QString();
  // The exit code is added so that a failure never returns an empty string, which would mean
  // success, even if xmllint printed nothing.
  return QString::fromUtf8(lint.readAllStandardError()) + QStringLiteral(" (exit %1)").arg(lint.exitCode());
}

QString xmlGolden(const char *name) {
  QFile file(QStringLiteral(VQ_XML_GOLDEN_DIR "/") + QLatin1String(name));
  // The message takes the place of the text, so a comparison fails and shows which file was not
  // found.
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("missing golden %1").arg(QLatin1String(name));
  return QString::fromUtf8(file.readAll());
}
