// Screenplay elements (a piece of screenplay text with its element type), the
// screenplay keys and constants, the boilerplate story of a new project and the
// screenplay text of a story node.
#pragma once
#include "vqbase/vq_class.h"
#include "vqbase/vq_library.h"

class VQ_EXPORT zi_screenplay_element : public zi_instance {
 public:
  static constexpr vq_v2lu kId{0xadb50945000afc7bull, 0xa1740daa33f400cdull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_screenplay_element"
  static const vq_sptr<zi_string>& kTextKey();         // "text"
  static const vq_sptr<zi_string>& kTypeKey();         // "type"

  // Element types.
  static const vq_sptr<zi_string>& kActionValue();      // "action"
  static const vq_sptr<zi_string>& kCharacterValue();   // "character"
  static const vq_sptr<zi_string>& kCommentValue();     // "comment"
  static const vq_sptr<zi_string>& kDialogueValue();    // "dialogue"
  static const vq_sptr<zi_string>& kParValue();         // "parenthetical"
  static const vq_sptr<zi_string>& kSceneValue();       // "scene"
  static const vq_sptr<zi_string>& kSceneLabelValue();  // "scene-label"
  static const vq_sptr<zi_string>& kSeqValue();         // "sequence" (a section)
  static const vq_sptr<zi_string>& kSynopsisValue();    // "description" (a synopsis line)
  static const vq_sptr<zi_string>& kTransitionValue();  // "transition"

  // The class defaults merged under dict; text and type read from it when strings.
  static vq_sptr<zi_screenplay_element> create(const vq_sptr<zi_dict>& dict);
  // Type first, then text; either may be null.
  static vq_sptr<zi_screenplay_element> create(const vq_sptr<zi_string>& type, const vq_sptr<zi_string>& text);
  // The texts of the array's elements joined with nothing between; null for a null or empty array.
  static vq_sptr<zi_string> combine(const vq_sptr<zi_array>& elements);
  // The name of a character cue: before any "(" and "^", trimmed, without a leading "@".
  static vq_sptr<zi_string> read_character(const vq_sptr<zi_string>& text);

  virtual vq_sptr<zi_string> _text() const = 0;
  virtual vq_sptr<zi_string> _type() const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;

  // Borrowed fields for the reader's hot loops.
  const zi_string* text() const { return text_; }
  const zi_string* type() const { return type_; }

 protected:
  const zi_string* text_ = nullptr;
  const zi_string* type_ = nullptr;
};

// Keys, constants and story-wide operations of screenplays.
class VQ_EXPORT zi_screenplay {
 public:
  static const vq_sptr<zi_string>& kLibraryKey();             // "library"
  static const vq_sptr<zi_string>& kNodeKey();                // "node"
  static const vq_sptr<zi_string>& kDefaultSceneTitleKey();   // "INT. LOCATION - TIME"
  static const vq_sptr<zi_string>& kSceneLabelMarkerKey();    // "LABEL:"
  static const vq_sptr<zi_string>& kSynopsisKey();            // "synopsis"
  static const vq_sptr<zi_string>& kScreenplayKey();          // "zi_screenplay" (asset metadata)
  static const vq_sptr<zi_string>& kTitleKey();               // "title" (inside "zi_screenplay")

  // boilerplate_with_structure of ["Show", "Story Group", "Scene"].
  static vq_sptr<zi_dict> boilerplate();
  // {"library", "node"}: one chain of new nodes, one per level string, "node" the deepest;
  // no "node" for no levels.
  static vq_sptr<zi_dict> boilerplate_with_structure(const vq_sptr<zi_array>& levels);
  // The node's own text followed by its subtree's texts in depth-first order.
  // A node met again on its own path (a damaged tree) adds nothing.
  static vq_sptr<zi_string> text(const vq_sptr<zi_storynode>& node, const vq_sptr<zi_library>& library);

  zi_screenplay() = delete;
};
