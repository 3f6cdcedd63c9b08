#pragma once
// Passes text through unchanged and refuses edits that would make it longer
// than maxLength (counted in UTF-16 units). As a validator it guards a line
// edit as the user types or pastes.

#include <QString>
#include <QValidator>
#include <QVariant>

class VQTextFormatter : public QValidator {
  Q_OBJECT
public:
  explicit VQTextFormatter(QObject *parent = nullptr);

  quint64 maxLength() const { return maxLength_; }
  void setMaxLength(quint64 maxLength) { maxLength_ = maxLength; }

  QVariant stringForObjectValue(const QVariant &object) const { return object; }
  // Stores the text itself as the value; always succeeds.
  bool getObjectValue(QVariant *object, const QString &string, QString *errorDescription) const;
  bool isPartialStringValid(const QString &proposed, QString *newString, QString *errorDescription) const;
  // No attributed form: the plain text is shown.
  QString attributedStringForObjectValue(const QVariant &) const { return QString(); }

  State validate(QString &input, int &position) const override;

private:
  quint64 maxLength_ = 2147483647;
};
