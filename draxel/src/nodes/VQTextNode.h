#pragma once
// The text generator at the head of a title clip's graph: sixteen records of
// the title's text and styling as they stand at the playhead for the selected
// characters, and edits that go to the whole title, to the style run of the
// selection, or (for the text itself) carry the runs over to the new text.

#include "nodes/VQNodeWrapper.h"

#include "vqbase/vq_attributed_string.h"
#include "vqtimeline/vq_text_generator.h"

#include <utility>

Q_DECLARE_METATYPE(vq_attributed_string)

class VQTextNode : public VQNodeWrapperOf<VQTextNode, zi_text_generator> {
public:
  // Location and length in the generator's character units; each is cut to
  // 32 bits when handed to the generator.
  using Range = std::pair<uint64_t, uint64_t>;

  using VQNodeWrapperOf::VQNodeWrapperOf;

  VQParamPtr group() const override;
  VQParamList paramData(const QVariantMap &metadata) const override;
  vq_sptr<zi_graph> updatedGraph(const QVariantMap &event) const override;
  // The reset of an event's one name, or of its three names when its "value"
  // is a list: each input reads its own value again and leaves every run.
  vq_sptr<zi_graph> resetParams(const QVariantMap &event, const vq_sptr<zi_context> &context) const;

  Range selectedRange() const;
  void setSelectedRange(Range range);

  // Writes the style's entry of pinName, read as type (a vq_type) and count
  // (1, or 4 doubles), into the record under key; nothing when it has none.
  static void applyStyle(const vq_sptr<zi_dict> &style, VQParam &param, const QString &key,
                         const vq_sptr<zi_string> &pinName, int type, int count);

private:
  vq_char_range selection() const;
  vq_sptr<zi_array> styleRuns(const vq_sptr<zi_context> &context) const;
  vq_sptr<zi_graph> textEdit(const QVariantMap &event, const vq_sptr<zi_context> &context) const;
  vq_sptr<zi_graph> runEdit(int32_t answer, const vq_sptr<zi_string> &key, const vq_sptr<zi_value> &value,
                            const vq_sptr<zi_string> &key2, const vq_sptr<zi_value> &second,
                            const vq_sptr<zi_context> &context) const;

  // A text edit whose event carries "range" stores it: the one write an edit makes.
  void storeSelectedRange(Range range) const;

  mutable std::mutex rangeLock_;
  mutable Range selectedRange_{0, 0};
};

// The runs in order, each without the attribute key.
vq_sptr<zi_array> stylesWithoutKey(const vq_sptr<zi_array> &styles, const vq_sptr<zi_string> &key);
// The dictionary without its entry for key; none when nothing else is left.
vq_sptr<zi_dict> dictWithoutKey(const vq_sptr<zi_dict> &dict, const vq_sptr<zi_string> &key);
