/*
 * Splits a screenplay text into its title page entries and its body, and writes entries back in a
 * form the same reader accepts. Reading cuts the text into lines that keep their breaks, lets the
 * timeline library count the lines of the block, and adds up line lengths to get character
 * offsets. Replacing relies on those offsets: it reads the old page, drops everything before the
 * body and puts a freshly formatted block in front.
 */
#include "story/VQScreenplayTitlePage.h"

#include "library/VQEngineBridge.h"

#include "vqbase/vq_array.h"
#include "vqtimeline/vq_fountain.h"

#include <QRegularExpression>

#include <vector>

namespace {
// The text's lines with their line breaks, as the reader takes them.
QStringList titlePageLinesOf(const QString &text) {
  // Each line keeps its '\n', so the line sizes add up to the text's size and read() can turn line
  // counts into offsets. "a\n\nb" gives "a\n", "\n" and "b"; a final line break adds no empty
  // line.
  QStringList lines;
  for (qsizetype start = 0; start < text.size();) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    end = end < 0 ? text.size() : end + 1;
    lines << text.mid(start, end - start);
    start = end;
  }
  return lines;
}

bool isContinuation(const QString &line) {
  return line.startsWith(QLatin1Char('\t')) || line.startsWith(QLatin1String("   "));
}
} // namespace

VQScreenplayTitlePage VQScreenplayTitlePage::read(const QString &text) {
  VQScreenplayTitlePage page;
  const QStringList lines = titlePageLinesOf(text);
  // Only the top of the text can be a title page; a few hundred lines are plenty to decide.
  std::vector<vq_sptr<zi_object>> strings;
  for (const QString &line : lines) {
    strings.push_back(VQEngineString(line));
    // Leaves after the push, so the closing blank line is passed on as well.
    if (line.trimmed().isEmpty()) break;
  }
  // These raw pointers borrow from strings, which has to stay alive while the array is made and
  // read.
  std::vector<zi_object *> pointers;
  for (const auto &s : strings) pointers.push_back(s.get());
  // The result counts lines, not characters; it indexes lines below and is turned into an offset
  // there.
  const uint64_t end = _fountain_title_page_end(zi_array::create(pointers.data(), pointers.size()));
  qsizetype offset = 0;
  for (uint64_t i = 0; i < end; ++i) {
    const QString &line = lines.at(qsizetype(i));
    offset += line.size();
    if (line.trimmed().isEmpty()) continue;
    // Tested before the colon, so an indented "Note: x" stays part of the value above it. Without
    // an entry to continue, an indented line is read as a key line.
    if (isContinuation(line) && !page.entries.isEmpty()) {
      page.entries.last().lines << line.trimmed();
      continue;
    }
    // Only the first colon divides: "Contact: Tel: 5" gives the key "Contact" and the value "Tel:
    // 5".
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    VQScreenplayTitlePageEntry entry{line.left(colon).trimmed(), {}};
    const QString value = line.mid(colon + 1).trimmed();
    if (!value.isEmpty()) entry.lines << value;
    page.entries << entry;
  }
  page.blockEnd = offset;
  qsizetype body = offset;
  for (qsizetype i = qsizetype(end); i < lines.size() && lines.at(i).trimmed().isEmpty(); ++i) body += lines.at(i).size();
  // For "Title: X\n\nINT." the lines measure 9 and 1, so the body starts at 10 whether or not the
  // block's count took in the blank line. Without a title page it stays 0, which keeps leading
  // blank lines of the text.
  page.bodyStart = end == 0 ? 0 : body;
  return page;
}

QString VQScreenplayTitlePage::format(const QList<VQScreenplayTitlePageEntry> &entries) {
  QString block;
  for (const VQScreenplayTitlePageEntry &entry : entries) {
    QStringList lines;
    // Blank value lines are dropped because a blank line would end the block when it is read
    // again.
    for (const QString &line : entry.lines)
      if (!line.trimmed().isEmpty()) lines << line.trimmed();
    if (lines.size() == 1) {
      block += entry.key + QStringLiteral(": ") + lines.first() + QLatin1Char('\n');
      continue;
    }
    // Also taken by an entry with no value left, which becomes a bare "Key:" line.
    block += entry.key + QStringLiteral(":\n");
    for (const QString &line : lines) block += QStringLiteral("    ") + line + QLatin1Char('\n');
  }
  return block;
}

QString VQScreenplayTitlePage::replaced(const QString &text, const QList<VQScreenplayTitlePageEntry> &entries) {
  const VQScreenplayTitlePage old = read(text);
  const QString body = text.mid(old.isEmpty() ? 0 : old.bodyStart);
  if (entries.isEmpty()) return body;
  // format() ends with a line break, so the one added here forms the blank line that closes the
  // block.
  return format(entries) + QLatin1Char('\n') + body;
}

// Matches the key exactly, case included, and gives the first of several equal keys. The pointer
// leads into entries and is void once that list changes.
const VQScreenplayTitlePageEntry *VQScreenplayTitlePage::entry(const QString &key) const {
  for (const VQScreenplayTitlePageEntry &e : entries)
    if (e.key == key) return &e;
  return nullptr;
}

QString VQScreenplayTitlePage::titleName() const {
  const VQScreenplayTitlePageEntry *title = entry(QStringLiteral("Title"));
  if (!title || title->lines.isEmpty()) return {};
  static const QRegularExpression emphasis(QStringLiteral(R"((\*{1,3}|_)(.+?)\1)"));
  QString name = title->lines.first();
  // Inner marks first: "_**NAME**_" loses both pairs.
  for (QString before; before != name;) {
    // Each pass strips one layer: "_**NAME**_" becomes "**NAME**", then "NAME", and a last pass
    // finds nothing to change. Every replacement shortens the text, so the loop ends.
    before = name;
    name.replace(emphasis, QStringLiteral("\\2"));
  }
  return name.trimmed();
}
