#pragma once
// A coded movie (see coded_movie.h) written into a folder of its own and laid
// on a timeline of one track from its start, with the library that holds it:
// what the player plays and shows in the viewer's tests and benchmarks.

#include "coded_picture.h"

#include "vqbase/vq_library.h"
#include "vqtimeline/vq_timeline.h"

#include <QTemporaryDir>
#include <QVariant>

struct CodedTimeline {
  explicit CodedTimeline(const coded_movie::Recipe &recipe);
  // A movie already written at moviePath, whose frames and rate the recipe gives.
  CodedTimeline(const std::string &moviePath, const coded_movie::Recipe &recipe);

  coded_movie::Recipe recipe;
  QTemporaryDir dir;
  std::string path;
  std::string error; // empty when the movie was written and read
  vq_sptr<zi_library> library;
  vq_sptr<zi_handle> handle; // the movie's asset in the library
  vq_sptr<zi_timeline> timeline;

  // The timeline as a frame info's pin, and a context at a frame of it.
  QVariant pin() const;
  QVariant contextAt(int64_t frame) const;
  double seconds() const { return double(recipe.frames) / recipe.fps; }

private:
  void layOut();
};
