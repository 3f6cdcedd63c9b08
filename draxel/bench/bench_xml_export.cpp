// Interchange export of 4 tracks x 2,500 clips (titles and transforms among
// them), each dialect against libxml2's xmlTextWriter writing the same
// elements and attributes from the same records into memory; and the
// rational time text against libavutil's av_d2q at the same bound.

#include "../../vqbase/bench/paired_timing.h"
#include "timeline_model/VQFCP7Document.h"
#include "timeline_model/VQFCPXMLDocument.h"
#include "timeline_model/VQRationalTime.h"
#include "timeline_model/VQXMLExportContext.h"
#include "timeline_model/VQXMLFragments.h"
#include "timeline_model/VQXMLSpine.h"
#include "timeline_model/VQXMLText.h"

#include <libxml/xmlwriter.h>

extern "C" {
#include <libavutil/rational.h>
}

#include <cmath>

namespace {
using bench::clock_type;
using bench::seconds_since;

// Four tracks of 2,500 clips make 10,000 records, all in one resource list.
constexpr int kTracks = 4, kClips = 2500;
constexpr double kRate = 25;

// The list owns the records and formats, while the timeline's tracks hold only uids; an export
// context joins the two. Both the timeline and the records sit behind shared pointers, so copying
// a Project does not give independent data.
struct Project {
  VQXMLResourceList list;
  std::shared_ptr<VQXMLTimeline> timeline = std::make_shared<VQXMLTimeline>();
};

// Track 3 (the spine) holds video with a gap every tenth clip; track 2
// titles; track 1 transformed video; track 0 sound.
Project makeProject() {
  Project p;
  p.timeline->title = QStringLiteral("Bench & <cut>");
  p.timeline->timescale = kRate;
  p.timeline->tracks.resize(kTracks);
  // Asked for ahead of the clips, which take their ids from the same list. The reference writer
  // refers to the sequence's format by the fixed id r0.
  formatForSize(1920, 1080, p.list, kRate);
  VQXMLTransformValues moved;
  moved.scale[0] = moved.scale[1] = 0.75;
  moved.translation[0] = 0.2;
  // The text is 14 bytes long, and the same length is used for the range of the attributes below,
  // so changing the words means changing both numbers. The ampersand makes the writers escape
  // something.
  vq_attributed_string words = vq_attributed_string::from_utf8("A title & more", 14);
  vq_text_attributes white;
  white.foreground = vq_text_color::rgb(1, 1, 1, 1);
  white.font = vq_text_font{"Helvetica", "Bold", 48};
  words.add_attributes({0, 14}, white);
  int styles = 0;
  for (int track = 0; track < kTracks; ++track)
    for (int i = 0; i < kClips; ++i) {
      std::shared_ptr<VQXMLClip> record;
      if (track == 2) {
        auto title = VQXMLTextClip::textClipWithName(QStringLiteral("Title %1").arg(i));
        title->xmlString = VQXMLFragments::titleXml(words, styles);
        record = title;
      } else {
        record = VQXMLClip::clipWithName(QStringLiteral("Clip %1.%2").arg(track).arg(i));
      }
      const bool video = track != 0;
      record->format = formatForSize(video ? 1920 : 0, video ? 1080 : 0, p.list, video ? kRate : 0);
      record->clipId = nextResourceId(p.list);
      // Track and index together make the uid unique, such as 3-17. The tracks store only this
      // string, so a duplicate would make two clips indistinguishable to a lookup.
      record->uid = QStringLiteral("%1-%2").arg(track).arg(i);
      // Only 400 different paths exist, so clip 400 names the same file as clip 0. This gives the
      // xmeml export repeated files to refer back to.
      record->path = QStringLiteral("file:///media/clip%1.mov").arg(i % 400);
      // Titles have neither picture nor sound by these flags, so the reference xmeml writer passes
      // over track 2 altogether.
      record->hasVideo = video && track != 2;
      record->hasAudio = track <= 1;
      record->audioChannels = record->hasAudio ? 2 : 0;
      record->audioSources = record->hasAudio ? QStringLiteral("1") : QStringLiteral("0");
      record->assetDuration = 60;
      // Integer division opens the gaps: clip 9 sits at 9 s and clip 10 at 11 s, leaving 10 to 11
      // empty. The other tracks begin 0.2 s later and last 0.6 s, so clip 10 there runs from 11.2
      // to 11.8, within the spine clip at 11 to 12.
      record->clipOffset = (i + i / 10) * 1.0 + (track == 3 ? 0 : 0.2);
      // Starts vary over seven values from 1.00 to 1.24 s, all on whole frames at 25 per second,
      // and stay far inside the 60 s asset.
      record->clipStart = 1.0 + (i % 7) * 0.04;
      record->clipDuration = track == 3 ? 1.0 : 0.6;
      record->projFPS = kRate;
      record->projSize = QSizeF(1920, 1080);
      record->enabled = true;
      if (track == 1) record->transformXmlStr = VQXMLFragments::transformXml(moved, 16.0 / 9, true);
      p.list.append(record);
      p.timeline->tracks[track].append(record->uid);
    }
  // Gives 2,750 s. The last clip begins at 2,499 + 249 = 2,748 and ends at 2,749 on the spine, so
  // the final second is the gap after that tenth clip.
  p.timeline->duration = (kClips + kClips / 10) * 1.0;
  return p;
}

// The reference FCPXML: the same elements and attributes with xmlTextWriter.
void attr(xmlTextWriterPtr w, const char *name, const QString &value) {
  // The UTF-8 copy is a temporary that lives until the end of this statement, long enough for the
  // writer to use the pointer. Splitting the line without naming the copy would leave it dangling.
  xmlTextWriterWriteAttribute(w, BAD_CAST name, BAD_CAST value.toUtf8().constData());
}
void attr(xmlTextWriterPtr w, const char *name, const char *value) {
  xmlTextWriterWriteAttribute(w, BAD_CAST name, BAD_CAST value);
}

// Writes one clip and, by recursion, the clips linked to it as child elements. The attributes have
// to come straight after the start of the element, because the writer accepts them only while the
// start tag is still open.
void referenceClip(xmlTextWriterPtr w, const VQXMLClip &clip) {
  const bool gap = dynamic_cast<const VQXMLGapClip *>(&clip) != nullptr;
  const bool title = dynamic_cast<const VQXMLTextClip *>(&clip) != nullptr;
  xmlTextWriterStartElement(w, BAD_CAST(gap ? "gap" : title ? "title" : "asset-clip"));
  attr(w, "name", clip.name);
  if (!gap) attr(w, "ref", clip.clipId);
  // Lane 0 is the spine itself and gets no attribute.
  if (clip.lane) attr(w, "lane", QString::number(clip.lane));
  attr(w, "offset", rationalTimeString(clip.clipOffset, clip.projFPS));
  attr(w, "duration", rationalTimeString(clip.clipDuration, clip.projFPS));
  attr(w, "start", gap ? QStringLiteral("0s") : rationalTimeString(clip.clipStart, clip.projFPS));
  // The title's text and style are written out as constants that match those given in makeProject,
  // instead of being read from the record, so the two places must change together.
  if (title) {
    xmlTextWriterStartElement(w, BAD_CAST "text");
    xmlTextWriterStartElement(w, BAD_CAST "text-style");
    attr(w, "ref", "ts0");
    xmlTextWriterWriteString(w, BAD_CAST "A title & more");
    xmlTextWriterEndElement(w);
    xmlTextWriterEndElement(w);
    xmlTextWriterStartElement(w, BAD_CAST "text-style-def");
    attr(w, "id", "ts0");
    xmlTextWriterStartElement(w, BAD_CAST "text-style");
    attr(w, "font", "Helvetica");
    attr(w, "fontFace", "Bold");
    attr(w, "fontSize", VQXMLText::g(48));
    attr(w, "fontColor", "1 1 1 1");
    xmlTextWriterEndElement(w);
    xmlTextWriterEndElement(w);
  }
  // The ready-made transform text only tells whether there is one. The values are written afresh
  // from makeProject's numbers: a translation of 0.2 becomes the position 0.2 * 50 = 10.
  if (!clip.transformXmlStr.isEmpty()) {
    xmlTextWriterStartElement(w, BAD_CAST "adjust-transform");
    attr(w, "position", VQXMLText::g(0.2 * 50) + QStringLiteral(" ") + VQXMLText::g(0));
    attr(w, "rotation", VQXMLText::g(0));
    attr(w, "scale", VQXMLText::g(0.75) + QStringLiteral(" ") + VQXMLText::g(0.75));
    attr(w, "anchor", VQXMLText::g(0) + QStringLiteral(" ") + VQXMLText::g(0));
    xmlTextWriterEndElement(w);
  }
  // Must stay before the closing call below, or the linked clips would become siblings of this
  // one.
  for (const auto &linked : clip.linkedClips) referenceClip(w, *linked);
  xmlTextWriterEndElement(w);
}

size_t referenceFcpx(const Project &p) {
  VQXMLExportContext context;
  context.setExportClips(p.list);
  // Laying out the spine is counted in the reference's time as well, since the exporter it is
  // compared with also starts from bare tracks.
  const auto spine = spineClips(context, *p.timeline);
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlTextWriterPtr w = xmlNewTextWriterMemory(buffer, 0);
  xmlTextWriterSetIndent(w, 1);
  xmlTextWriterStartDocument(w, "1.0", "UTF-8", nullptr);
  xmlTextWriterStartElement(w, BAD_CAST "fcpxml");
  attr(w, "version", "1.8");
  xmlTextWriterStartElement(w, BAD_CAST "resources");
  // The list mixes formats and clips, so it is walked twice: formats first, then the assets that
  // refer to them by id.
  for (const auto &entry : p.list)
    if (auto format = std::dynamic_pointer_cast<VQXMLClipFormat>(entry)) {
      xmlTextWriterStartElement(w, BAD_CAST "format");
      attr(w, "id", format->formatId);
      attr(w, "frameDuration", format->frameDuration());
      attr(w, "name", format->name);
      attr(w, "height", QString::number(format->height));
      attr(w, "width", QString::number(format->width));
      xmlTextWriterEndElement(w);
    }
  for (const auto &entry : p.list) {
    auto clip = std::dynamic_pointer_cast<VQXMLClip>(entry);
    if (!clip) continue;
    // A text clip is also a VQXMLClip, so it has to be picked out before the asset code. It
    // becomes an effect, which its title element later names through ref.
    if (std::dynamic_pointer_cast<VQXMLTextClip>(clip)) {
      xmlTextWriterStartElement(w, BAD_CAST "effect");
      attr(w, "name", "Basic Title");
      attr(w, "id", clip->clipId);
      attr(w, "uid", ".../Titles.localized/Bumper:Opener.localized/Basic Title.localized/Basic Title.moti");
      xmlTextWriterEndElement(w);
      continue;
    }
    xmlTextWriterStartElement(w, BAD_CAST "asset");
    attr(w, "id", clip->clipId);
    attr(w, "format", clip->format->formatId);
    attr(w, "name", clip->name);
    attr(w, "src", clip->path);
    attr(w, "hasVideo", clip->hasVideo ? "1" : "0");
    if (clip->hasAudio) {
      attr(w, "hasAudio", "1");
      attr(w, "audioSources", clip->audioSources);
      attr(w, "audioChannels", QString::number(clip->audioChannels));
    }
    attr(w, "duration", rationalTimeString(clip->assetDuration, clip->mediaRate()));
    attr(w, "start", rationalTimeString(clip->assetStart, clip->mediaRate()));
    xmlTextWriterEndElement(w);
  }
  xmlTextWriterEndElement(w);
  // Opens three nested elements and leaves them open for the sequence. The first letter singles
  // out the library, the only one without a name.
  for (const char *name : {"library", "event", "project"}) {
    xmlTextWriterStartElement(w, BAD_CAST name);
    if (name[0] != 'l') attr(w, "name", p.timeline->title);
  }
  xmlTextWriterStartElement(w, BAD_CAST "sequence");
  attr(w, "duration", rationalTimeString(p.timeline->duration, kRate));
  attr(w, "format", "r0");
  attr(w, "tcStart", "0s");
  attr(w, "tcFormat", "NDF");
  xmlTextWriterStartElement(w, BAD_CAST "spine");
  for (const auto &record : spine) referenceClip(w, *record);
  // Closes every element still open, from the spine out to fcpxml, which is why there are no
  // matching end calls.
  xmlTextWriterEndDocument(w);
  // The writer does not own the buffer. It is freed first so that nothing is left unwritten when
  // the length is read, and the buffer is then freed on its own.
  xmlFreeTextWriter(w);
  const size_t bytes = size_t(xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  return bytes;
}

void element(xmlTextWriterPtr w, const char *name, const QString &value) {
  xmlTextWriterWriteElement(w, BAD_CAST name, BAD_CAST value.toUtf8().constData());
}
// A fractional rate is written as the next whole timebase plus a flag: 25 gives 25 and FALSE,
// 29.97 gives 30 and TRUE.
void rate(xmlTextWriterPtr w, double f) {
  xmlTextWriterStartElement(w, BAD_CAST "rate");
  element(w, "timebase", VQXMLText::g(std::ceil(f)));
  element(w, "ntsc", std::ceil(f) != f ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
  xmlTextWriterEndElement(w);
}

size_t referenceFcp7(const Project &p) {
  VQXMLExportContext context;
  context.setExportClips(p.list);
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlTextWriterPtr w = xmlNewTextWriterMemory(buffer, 0);
  xmlTextWriterSetIndent(w, 1);
  xmlTextWriterStartDocument(w, "1.0", "UTF-8", nullptr);
  xmlTextWriterStartElement(w, BAD_CAST "xmeml");
  attr(w, "version", "5");
  xmlTextWriterStartElement(w, BAD_CAST "sequence");
  attr(w, "id", "sequence-1");
  element(w, "name", p.timeline->title);
  element(w, "duration", QString::number(VQXMLText::frames(p.timeline->duration, kRate)));
  rate(w, kRate);
  xmlTextWriterStartElement(w, BAD_CAST "media");
  // Maps each path to its file number across both passes, so a file is described in full once and
  // later named by id only.
  QHash<QString, int> files;
  // Keeps counting from the video pass into the audio pass. A clip of track 1 appears in both and
  // so gets two different clipitem ids.
  int items = 0;
  for (bool videoPass : {true, false}) {
    xmlTextWriterStartElement(w, BAD_CAST(videoPass ? "video" : "audio"));
    // Goes from the highest track down to 0. The index must be signed, or the test for t >= 0
    // would never fail.
    for (qsizetype t = p.timeline->tracks.size() - 1; t >= 0; --t) {
      // The track element is opened by the first clip that belongs in this pass. Track 0 in the
      // video pass has none, so it writes nothing and the closing part below is skipped as well.
      bool opened = false;
      for (const QString &uid : p.timeline->tracks[t]) {
        auto r = context.clipWithUid(uid);
        if (!r || !(videoPass ? r->hasVideo : r->hasAudio)) continue;
        if (!opened) xmlTextWriterStartElement(w, BAD_CAST "track");
        opened = true;
        xmlTextWriterStartElement(w, BAD_CAST "clipitem");
        attr(w, "id", QStringLiteral("clipitem-%1").arg(++items));
        element(w, "name", r->name);
        element(w, "enabled", QStringLiteral("TRUE"));
        element(w, "duration", QString::number(VQXMLText::frames(r->assetDuration, kRate)));
        rate(w, kRate);
        // The ends are added up in frames instead of being converted separately, so both pairs
        // have the same length. The first clip of track 1 has s = 5, l = 15 and n = 25, giving
        // start 5, end 20, in 25 and out 40.
        const int s = VQXMLText::frames(r->clipOffset, kRate), l = VQXMLText::frames(r->clipDuration, kRate),
                  n = VQXMLText::frames(r->clipStart, kRate);
        element(w, "start", QString::number(s));
        element(w, "end", QString::number(s + l));
        element(w, "in", QString::number(n));
        element(w, "out", QString::number(n + l));
        xmlTextWriterStartElement(w, BAD_CAST "file");
        auto known = files.constFind(r->path);
        // In this project the first 400 clips of track 3 introduce all the files, and every later
        // clip takes this short branch.
        if (known != files.constEnd()) {
          attr(w, "id", QStringLiteral("file-%1").arg(*known));
        } else {
          // Taken before the insert, so the numbers start at 1 and follow the order in which the
          // files are first met.
          const int id = int(files.size()) + 1;
          files.insert(r->path, id);
          attr(w, "id", QStringLiteral("file-%1").arg(id));
          element(w, "name", r->name);
          element(w, "pathurl", r->path);
          rate(w, kRate);
          element(w, "duration", QString::number(VQXMLText::frames(r->assetDuration, kRate)));
          xmlTextWriterStartElement(w, BAD_CAST "media");
          if (videoPass && r->hasVideo) {
            xmlTextWriterStartElement(w, BAD_CAST "video");
            element(w, "duration", QString::number(VQXMLText::frames(r->assetDuration, kRate)));
            xmlTextWriterStartElement(w, BAD_CAST "samplecharacteristics");
            element(w, "width", QString::number(r->format->width));
            element(w, "height", QString::number(r->format->height));
            xmlTextWriterEndElement(w);
            xmlTextWriterEndElement(w);
          }
          if (r->hasAudio) {
            xmlTextWriterStartElement(w, BAD_CAST "audio");
            element(w, "channelcount", QString::number(r->audioChannels));
            xmlTextWriterEndElement(w);
          }
          xmlTextWriterEndElement(w);
        }
        xmlTextWriterEndElement(w);
        if (!r->transformXmlStr.isEmpty()) {
          xmlTextWriterStartElement(w, BAD_CAST "filter");
          xmlTextWriterStartElement(w, BAD_CAST "effect");
          element(w, "name", QStringLiteral("Basic Motion"));
          element(w, "effectid", QStringLiteral("basic"));
          for (const char *id : {"scale", "rotation"}) {
            xmlTextWriterStartElement(w, BAD_CAST "parameter");
            element(w, "parameterid", QLatin1String(id));
            element(w, "value", VQXMLText::g(75));
            xmlTextWriterEndElement(w);
          }
          xmlTextWriterEndElement(w);
          xmlTextWriterEndElement(w);
        }
        xmlTextWriterEndElement(w);
      }
      // These settings follow the clips inside the track element, so they can be written only once
      // the last clip is done.
      if (opened) {
        element(w, "enabled", QStringLiteral("TRUE"));
        element(w, "locked", QStringLiteral("FALSE"));
        xmlTextWriterEndElement(w);
      }
    }
    xmlTextWriterEndElement(w);
  }
  xmlTextWriterEndDocument(w);
  xmlFreeTextWriter(w);
  const size_t bytes = size_t(xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  return bytes;
}

// The flag picks the exporter together with its matching reference, so both sides always write the
// same dialect.
template <bool kFcpx> void BM_Export(benchmark::State &state) {
  double subject = 0, reference = 0, subjectBytes = 0, referenceBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each side gets a project of its own, because the records and the timeline are shared by
    // pointer and changes made to them during one export would be seen by the other. Building them
    // is kept out of the benchmark's own clock.
    Project mine = makeProject(), theirs = makeProject();
    state.ResumeTiming();
    auto t0 = clock_type::now();
    VQXMLExportContext context;
    const QString text = kFcpx ? VQFCPXMLDocument::documentString(context, *mine.timeline, mine.list)
                               : VQFCP7Document::documentString(context, mine.timeline, mine.list, QSizeF(1920, 1080));
    // The conversion is timed too, since the reference ends with UTF-8 bytes in memory.
    const QByteArray bytes = text.toUtf8();
    subject += seconds_since(t0);
    subjectBytes += double(bytes.size());
    auto t1 = clock_type::now();
    referenceBytes += double(kFcpx ? referenceFcpx(theirs) : referenceFcp7(theirs));
    reference += seconds_since(t1);
  }
  bench::report_pair(state, "velmora", subject, "xmlTextWriter", reference, 1, 1e3, "ms");
  // Total bytes over total seconds of the same side, in units of a million bytes. The two outputs
  // can differ in size, so each rate uses its own count.
  state.counters["velmora_MB_per_s"] = subjectBytes / subject / 1e6;
  state.counters["xmlTextWriter_MB_per_s"] = referenceBytes / reference / 1e6;
}
BENCHMARK_TEMPLATE(BM_Export, true)->Name("BM_ExportFcpxml")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_TEMPLATE(BM_Export, false)->Name("BM_ExportXmeml")->Unit(benchmark::kMillisecond)->Iterations(5);

// Frame times at 29.97 (the longest expansions of the usual rates).
void BM_RationalTime(benchmark::State &state) {
  constexpr int kBatch = 4096;
  const double fps = 30000.0 / 1001;
  double subject = 0, reference = 0;
  long long frame = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    // Frame n lies at n * 1001 / 30000 seconds. Wrapping each result keeps the compiler from
    // removing the call.
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(rationalTime((frame + i) * 1001.0 / 30000, fps));
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    // Must use the same frames as the loop above. Frame 1 is 1001/30000, so its denominator sits
    // exactly at the bound given here.
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(av_d2q((frame + i) * 1001.0 / 30000, 30000));
    reference += seconds_since(t1);
    // Moves to fresh frames each round, 0 to 4,095 and then 4,096 to 8,191, so the inputs are not
    // the same few values over and over.
    frame += kBatch;
  }
  bench::report_pair(state, "rationalTime", subject, "av_d2q", reference, kBatch);
}
BENCHMARK(BM_RationalTime);

void BM_RationalTimeString(benchmark::State &state) {
  constexpr int kBatch = 4096;
  const double fps = 30000.0 / 1001;
  double subject = 0, reference = 0;
  long long frame = 0;
  // Two ints of at most 11 characters each, the slash, the s and the terminator need 25 bytes, so
  // 48 leaves room.
  char text[48];
  for (auto _ : state) {
    auto t0 = clock_type::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(rationalTimeString((frame + i) * 1001.0 / 30000, fps));
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    for (int i = 0; i < kBatch; ++i) {
      const AVRational q = av_d2q((frame + i) * 1001.0 / 30000, 30000);
      benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%d/%ds", q.num, q.den));
    }
    reference += seconds_since(t1);
    frame += kBatch;
  }
  // Each iteration makes kBatch strings on both sides, so the batch size is passed on to give
  // figures per string.
  bench::report_pair(state, "rationalTimeString", subject, "av_d2q_snprintf", reference, kBatch);
}
BENCHMARK(BM_RationalTimeString);
} // namespace
