#pragma once
// Reading interchange documents back with libxml2 (an independent parser) and
// checking them with xmllint.

#include "qstring_printing.h"

#include <QString>
#include <QStringList>

#include <memory>

class XmlDocument {
public:
  // Parses UTF-8 text; ok() is false (with error()) for a malformed document.
  explicit XmlDocument(const QString &text);
  ~XmlDocument();
  XmlDocument(const XmlDocument &) = delete;
  XmlDocument &operator=(const XmlDocument &) = delete;

  bool ok() const { return doc_ != nullptr; }
  const QString &error() const { return error_; }
  // The string values of the nodes an XPath expression selects, in document order.
  QStringList values(const QString &xpath) const;
  // The expression's value as a number (count(...), sum(...)).
  double number(const QString &xpath) const;

private:
  void *doc_ = nullptr;
  QString error_;
};

// Empty when `xmllint --noout` accepts the text, else its complaint.
QString xmllintErrors(const QString &text);


// A hand-written expected document of tests/data/xml_export.
QString xmlGolden(const char *name);
