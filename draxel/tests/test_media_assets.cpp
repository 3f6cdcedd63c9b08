// Assets made from real media files (written here by ffmpeg and Qt) and from
// web addresses, the placeholder of a running import, and the asset graphs
// and refresh of relinked media.

#include "library/VQAssetGraphs.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQMediaAssets.h"
#include "library/VQTagNode.h"
#include "library_fixtures.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_effect.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_storynode.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_text_generator.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <clocale>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {
// About 29.97 frames a second, the rate an import falls back on when the file has none. It is the
// timescale of sound and gives external files their length of one frame.
constexpr double kNtsc = 30000.0 / 1001.0;

// Gives null for a key that is not there, which the tests use to check that "media-info" is
// absent. The asset itself must have metadata.
vq_sptr<zi_object> metaOf(const vq_sptr<zi_asset> &asset, const char *key) {
  return asset->_meta()->_value_for_key(zi_string::create(key));
}
QString textOf(const vq_sptr<zi_asset> &asset, const char *key) {
  return VQQString(vq_query<zi_string>(metaOf(asset, key)));
}
// The single element of a typed value, with its type code.
template <class T> T numberOf(const vq_sptr<zi_asset> &asset, const char *key, vq_type expected) {
  // The query gives null for a missing key and also for a value of another kind, such as text, and
  // both are reported with the key's name.
  auto value = vq_query<zi_value>(metaOf(asset, key));
  EXPECT_TRUE(value) << key;
  // EXPECT_TRUE does not stop the test, so this return keeps the null value from being used. The
  // zero it gives cannot hide the failure, which has already been recorded.
  if (!value) return T{};
  // A number stored under another type code fails here even when its value would match.
  EXPECT_EQ(value->_type(), expected) << key;
  EXPECT_EQ(value->_count(), 1u) << key;
  return value->element_as<T>(0);
}

QUrl fileUrl(const QString &path) { return QUrl::fromLocalFile(path); }

// The files are written once for the whole suite and only read by its tests. A test that creates
// or changes files of its own uses a separate temporary folder.
class MediaAssets : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir;
    // The names are part of the data: the space has to be encoded in the stored URL, the capitals
    // test that the extension is read without regard to case, and ".qt" is an extension the
    // importer sorts as audio.
    movie = libfix::writeMovie(*dir, "clip one.mov", 1.0);
    capsMovie = libfix::writeMovie(*dir, "LOUD.MOV", 0.6, "32x16");
    qtMovie = libfix::writeMovie(*dir, "trailer.qt", 0.6);
    wav = libfix::writeWav(*dir, "tone.wav", 0.5);
    // A length of 0 gives a file with a header and no samples, which is a different case from an
    // empty file.
    emptyWav = libfix::writeWav(*dir, "silence.wav", 0);
    png = libfix::writePng(*dir, "still.png");
    taggedPng = libfix::writePng(*dir, "wide.png", QColorSpace(QColorSpace::ProPhotoRgb));
    text = libfix::writeText(*dir, "notes.txt", "not media\n");
    bare = libfix::writeText(*dir, "README", "no extension\n");
  }
  // Deleting the object removes the folder with its files, so the paths in the strings below are
  // of no use after the suite has ended.
  static void TearDownTestSuite() { delete dir; }

  static inline QTemporaryDir *dir = nullptr;
  static inline QString movie, capsMovie, qtMovie, wav, emptyWav, png, taggedPng, text, bare;
};

TEST(MediaKinds, ExtensionsAreLowerCasedAndListedOnce) {
  struct Case {
    const char *url;
    bool audio, movie, image;
  } cases[] = {
      {"file:///m/a.mov", false, true, false},   {"file:///m/A.MOV", false, true, false},
      {"file:///m/a.qt", true, false, false},    {"file:///m/a.mpeg", true, false, false},
      {"file:///m/a.3gp", true, false, false},   {"file:///m/a.bmp", false, false, true},
      {"file:///m/a.TIFF", false, false, true},  {"file:///m/noext", false, false, false},
      {"file:///m/.qt", false, false, false},    {"file:///m.mov/file", false, false, false},
      {"https://host/x.mp4?a=1", false, true, false},
  };
  for (const auto &c : cases) {
    const QUrl url(QString::fromLatin1(c.url));
    EXPECT_EQ(VQIsAudioURL(url), c.audio) << c.url;
    EXPECT_EQ(VQIsMovieURL(url), c.movie) << c.url;
    EXPECT_EQ(VQIsImageURL(url), c.image) << c.url;
    // The two wider questions have no column of their own: visual means movie or image, and media
    // adds audio, so a row cannot contradict itself.
    EXPECT_EQ(VQIsVisualURL(url), c.movie || c.image) << c.url;
    EXPECT_EQ(VQIsMediaURL(url), c.audio || c.movie || c.image) << c.url;
  }
  // These counts change with the lists, so adding or removing an extension means changing the
  // number here too.
  EXPECT_EQ(VQAudioExtensions().size(), 24);
  EXPECT_EQ(VQImageExtensions().size(), 12);
  // The order counts as well: the movie extensions come first, then the image ones.
  EXPECT_EQ(VQVisualExtensions(), VQMovieExtensions() + VQImageExtensions());
}

TEST(MediaKinds, ByteCountsAndDatesIgnoreTheLocale) {
  const QLocale saved;
  // Called with null, setlocale() only reports the current setting. The text is copied because a
  // later call may overwrite the buffer it points to.
  const std::string savedC = std::setlocale(LC_ALL, nullptr);
  // Where this locale is not installed the call changes nothing, and the Qt default set next is
  // the only German setting in force.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  // German writes a comma as the decimal sign, so "1.5 MB" below would fail if the text were made
  // with the default locale.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const struct {
    qint64 bytes;
    const char *text;
  } sizes[] = {{0, "Zero KB"},        {1, "1 byte"},          {999, "999 bytes"},      {1000, "1 KB"},
               {1499, "1 KB"},        {999499, "999 KB"},     {999500, "1 MB"},        {1500000, "1.5 MB"},
               {12345678, "12.3 MB"}, {2000000, "2 MB"},      {1234567890, "1.23 GB"}};
  // The units are powers of 1000, with no decimals for KB, one for MB and two for GB. 1499 rounds
  // down to "1 KB", 999500 rounds up into the next unit as "1 MB", and 2000000 loses its zero
  // decimal to give "2 MB".
  for (const auto &s : sizes) EXPECT_EQ(VQByteCountString(s.bytes), QLatin1String(s.text)) << s.bytes;
  const QDateTime when(QDate(2026, 3, 5), QTime(7, 8, 9), Qt::UTC);
  EXPECT_EQ(VQDateString(when), QStringLiteral("Thu 5 Mar 2026, 07:08:09 UTC"));
  EXPECT_TRUE(VQDateString(QDateTime()).isEmpty());
  // The time changes from run to run, so only the form is compared. It asks for three-letter day
  // and month names, which the two-letter German weekdays would not fit.
  EXPECT_TRUE(VQCurrentDateString().contains(QRegularExpression("^[A-Z][a-z]{2} \\d+ [A-Z][a-z]{2} \\d{4}, ")));
  // Both settings hold for the whole process and would otherwise reach the tests that run later.
  QLocale::setDefault(saved);
  std::setlocale(LC_ALL, savedC.c_str());
}

TEST_F(MediaAssets, MovieWithSoundFillsEveryKey) {
  ASSERT_FALSE(movie.isEmpty());
  VQLogCapture log;
  const vq_sptr<zi_asset> asset = VQAssetFromURL(fileUrl(movie));
  ASSERT_TRUE(asset);
  // A movie that is read in full logs nothing; the lines are printed on failure to show what the
  // importer objected to.
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();

  EXPECT_EQ(textOf(asset, "name"), QStringLiteral("clip one"));
  EXPECT_EQ(numberOf<double>(asset, "start", vq_type_float64), 0.0);
  const double end = numberOf<double>(asset, "end", vq_type_float64);
  // The encoded length may differ slightly from the second asked for, so the end has a tolerance.
  // The file duration must then equal that end, whatever it turned out to be.
  EXPECT_NEAR(end, 1.0, 0.1);
  EXPECT_DOUBLE_EQ(numberOf<double>(asset, "file-duration", vq_type_float64), end);
  EXPECT_DOUBLE_EQ(numberOf<double>(asset, "timescale", vq_type_float64), 25.0);
  EXPECT_EQ(numberOf<double>(asset, "scrub-time", vq_type_float64), 0.0);
  EXPECT_EQ(numberOf<double>(asset, "volume", vq_type_float64), 0.0);
  EXPECT_EQ(numberOf<uint32_t>(asset, "width", vq_type_uint32), 64u);
  EXPECT_EQ(numberOf<uint32_t>(asset, "height", vq_type_uint32), 48u);
  EXPECT_EQ(numberOf<int32_t>(asset, "status", vq_type_int32), 0);
  // The switches are stored as the texts "0" and "1" and not as numbers, while "status" above is
  // an int32. Reading one of these with numberOf() would fail.
  const struct {
    const char *key, *value;
  } texts[] = {{"rating", "0"}, {"enabled", "1"}, {"muted", "0"},  {"locked", "0"},   {"omitted", "0"},
               {"level", "Clip"}, {"version", "001"}, {"used", "0"}, {"notes", ""},
               {"color-space", "Rec. ITU-R BT.709"}};
  for (const auto &t : texts) EXPECT_EQ(textOf(asset, t.key), QLatin1String(t.value)) << t.key;
  // The type can name several kinds of stream in one text, so it is searched for each of them and
  // not compared as a whole.
  EXPECT_TRUE(textOf(asset, "type").contains("video"));
  EXPECT_TRUE(textOf(asset, "type").contains("audio"));
  // The address is stored fully encoded, so the space in "clip one.mov" must appear as %20.
  EXPECT_EQ(textOf(asset, "url"), QUrl::fromLocalFile(movie).toString(QUrl::FullyEncoded));
  EXPECT_TRUE(textOf(asset, "url").contains("clip%20one.mov"));
  EXPECT_TRUE(textOf(asset, "file-size").endsWith(" KB") || textOf(asset, "file-size").endsWith(" bytes"));
  EXPECT_TRUE(textOf(asset, "file-modified").contains(QRegularExpression(", \\d\\d:\\d\\d:\\d\\d ")));
  auto tags = vq_query<zi_array>(metaOf(asset, "tags"));
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->_count(), 0u);
  EXPECT_TRUE(vq_query<zi_dict>(metaOf(asset, "media-info")));
  // The total catches a key that was added or lost without a check above; a change to the set of
  // keys has to change this number.
  EXPECT_EQ(asset->_meta()->_count(), 27u);

  // The object plays the file: a graph fed by a loader of this description.
  const auto graph = vq_query<zi_graph>(asset->_object());
  ASSERT_TRUE(graph);
  EXPECT_TRUE(VQMediaSourceOfGraph(graph));
}

TEST_F(MediaAssets, AudioAndQuickTimeNamesAreAudio) {
  VQLogCapture log;
  const vq_sptr<zi_asset> tone = VQAssetFromURL(fileUrl(wav));
  ASSERT_TRUE(tone);
  EXPECT_EQ(textOf(tone, "type"), QStringLiteral("audio"));
  EXPECT_EQ(numberOf<uint32_t>(tone, "width", vq_type_uint32), 0u);
  EXPECT_EQ(numberOf<uint32_t>(tone, "height", vq_type_uint32), 0u);
  // Sound has no frame rate to take over, so the import sets the fallback rate and not 0.
  EXPECT_DOUBLE_EQ(numberOf<double>(tone, "timescale", vq_type_float64), kNtsc);
  EXPECT_NEAR(numberOf<double>(tone, "end", vq_type_float64), 0.5, 0.01);
  EXPECT_EQ(log.count("fps = 0"), 0) << "sound has no frame rate, and that is no fault";
  // Audio plays through the one-node audio graph, still fed by a loader.
  const auto graph = vq_query<zi_graph>(tone->_object());
  ASSERT_TRUE(graph);
  EXPECT_TRUE(VQMediaSourceOfGraph(graph));
  // The audio graph is recognised by its smaller number of links, measured against the loader's
  // default graph.
  EXPECT_LT(graph->_links()->_count(), zi_asset_loader::create_wgraph(nullptr)->_links()->_count());

  // ".qt" counts as audio, but no reader of the media layer takes the
  // extension: a media file that cannot be read is no asset, and says why.
  log.clear();
  QString reason;
  // The second argument is optional. When it is given, a failed import writes its cause there and
  // returns null.
  EXPECT_FALSE(VQAssetFromURL(fileUrl(qtMovie), &reason));
  EXPECT_TRUE(VQIsAudioURL(fileUrl(qtMovie)));
  EXPECT_EQ(reason, QStringLiteral("no picture or sound stream"));

  // Capitals are still a movie.
  const vq_sptr<zi_asset> caps = VQAssetFromURL(fileUrl(capsMovie));
  ASSERT_TRUE(caps);
  EXPECT_TRUE(textOf(caps, "type").contains("video"));
  EXPECT_EQ(textOf(caps, "name"), QStringLiteral("LOUD"));
}

TEST_F(MediaAssets, SoundWithoutSamplesGivesNoAsset) {
  // Makes sure the file was written, so the missing asset below is due to the missing samples and
  // not to a missing file.
  ASSERT_FALSE(emptyWav.isEmpty());
  EXPECT_FALSE(VQAssetFromURL(fileUrl(emptyWav)));
}

TEST_F(MediaAssets, FilesThatCannotBeReadSayWhy) {
  QTemporaryDir scratch;
  QFile empty(scratch.filePath("empty.mov"));
  // Opening for writing is enough to create the file with zero bytes.
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  QFile locked(scratch.filePath("locked.wav"));
  ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
  locked.write("RIFF");
  locked.close();
  // Takes away every permission, which leaves a file that exists and has content but cannot be
  // opened by an ordinary user.
  locked.setPermissions(QFileDevice::Permissions());
  const bool unreadable = !QFileInfo(locked.fileName()).isReadable(); // root reads everything
  // The reasons differ by how far the reading gets: no file, a file of zero bytes, and a file that
  // has a header but no stream to use.
  const struct {
    QString path, reason;
  } cases[] = {{scratch.filePath("gone.mov"), "file not found"},
               {empty.fileName(), "empty file"},
               {emptyWav, "no picture or sound stream"}};
  for (const auto &c : cases) {
    QString reason;
    EXPECT_FALSE(VQAssetFromURL(fileUrl(c.path), &reason)) << c.path.toStdString();
    EXPECT_EQ(reason, c.reason) << c.path.toStdString();
  }
  if (unreadable) {
    QString reason;
    EXPECT_FALSE(VQAssetFromURL(fileUrl(locked.fileName()), &reason));
    EXPECT_EQ(reason, QStringLiteral("not readable"));
  }
}

TEST_F(MediaAssets, StillsNameTheirColourSpace) {
  const vq_sptr<zi_asset> plain = VQAssetFromURL(fileUrl(png));
  ASSERT_TRUE(plain);
  EXPECT_TRUE(textOf(plain, "type").contains("image"));
  EXPECT_EQ(numberOf<uint32_t>(plain, "width", vq_type_uint32), 16u);
  // The still was written without a colour space of its own, and the import names BT.709 for it.
  EXPECT_EQ(textOf(plain, "color-space"), QStringLiteral("Rec. ITU-R BT.709"));
  // A profile of its own is none of the engine's built-ins.
  const vq_sptr<zi_asset> tagged = VQAssetFromURL(fileUrl(taggedPng));
  ASSERT_TRUE(tagged);
  EXPECT_EQ(textOf(tagged, "color-space"), QStringLiteral("unknown"));
}

TEST(ColorSpaceNames, BuiltInsByIdentity) {
  const char *names[] = {"Rec. ITU-R BT.709", "Rec. ITU-R BT.709 Linear", "sRGB", "Rec. ITU-R BT.2020",
                         "ACES CG Linear",    "Adobe RGB (1998)",         "DCI P3"};
  // The engine numbers its built-in profiles from 1, while the names start at index 0. Profile 3,
  // for instance, is names[2], "sRGB".
  for (int i = 1; i <= 7; ++i) {
    const auto profile = vq_sptr<zi_object>::borrow(vq_icc_profile_builtin(i));
    EXPECT_EQ(VQColorSpaceName(vq_dict_of({{MediaVideoProfileKey(), profile}})), QLatin1String(names[i - 1])) << i;
  }
  // A description without a profile and no description at all give the same answer, so callers
  // need not check for either first.
  EXPECT_EQ(VQColorSpaceName(vq_dict_of({{MediaPathKey(), vq_sptr<zi_object>(zi_string::create("x"))}})),
            QStringLiteral("unknown"));
  EXPECT_EQ(VQColorSpaceName(nullptr), QStringLiteral("unknown"));
}

TEST_F(MediaAssets, UndescribedFilesAreExternalForOneFrame) {
  struct Case {
    QString path, line;
  } cases[] = {{text, "importing external file type:txt @ " + text}, {bare, "importing external file type: @ " + bare}};
  // The log is captured anew for each file, so each import must account for exactly one line. A
  // file without an extension leaves the type in that line blank.
  for (const auto &c : cases) {
    VQLogCapture log;
    const vq_sptr<zi_asset> asset = VQAssetFromURL(fileUrl(c.path));
    ASSERT_TRUE(asset) << c.path.toStdString();
    EXPECT_EQ(textOf(asset, "type"), QStringLiteral("external"));
    EXPECT_EQ(numberOf<double>(asset, "start", vq_type_float64), 0.0);
    // One frame at the fallback rate is 1001 / 30000, about 0.0334 seconds, which gives a file
    // without a length of its own a range above zero.
    EXPECT_DOUBLE_EQ(numberOf<double>(asset, "end", vq_type_float64), 1.0 / kNtsc);
    EXPECT_DOUBLE_EQ(numberOf<double>(asset, "file-duration", vq_type_float64), 1.0 / kNtsc);
    EXPECT_EQ(textOf(asset, "color-space"), QStringLiteral("unknown"));
    EXPECT_EQ(numberOf<uint32_t>(asset, "width", vq_type_uint32), 0u);
    // No reader has described the file, so the key is left out altogether. The file size below is
    // still filled in, as it comes from the disk and not from a reader.
    EXPECT_FALSE(metaOf(asset, "media-info"));
    EXPECT_FALSE(textOf(asset, "file-size").isEmpty());
    EXPECT_EQ(log.lines(), QStringList{c.line});
  }
}

TEST(WebAssets, AddressesNeverReadLocalFilesOrMedia) {
  VQLogCapture log;
  // The path of this address names a real local file; it must not be read.
  const QUrl url(QStringLiteral("https://www.example.com/etc/hosts"));
  const vq_sptr<zi_asset> asset = VQAssetFromURL(url);
  ASSERT_TRUE(asset);
  EXPECT_EQ(textOf(asset, "name"), QStringLiteral("example.com"));
  EXPECT_EQ(textOf(asset, "type"), QStringLiteral("external-url"));
  EXPECT_EQ(textOf(asset, "url"), url.toString());
  for (const char *key : {"file-size", "file-created", "file-modified"}) EXPECT_TRUE(textOf(asset, key).isEmpty()) << key;
  EXPECT_FALSE(metaOf(asset, "media-info"));
  EXPECT_EQ(log.lines(), QStringList{"importing external URL: https://www.example.com/etc/hosts"});
  // VQFileInfo() is also asked directly, so the rule for web addresses holds for callers that do
  // not go through the import.
  const QVariantMap info = VQFileInfo(url);
  EXPECT_TRUE(info.value("file-size").toString().isEmpty());
  // A movie address is still no media file of ours.
  const vq_sptr<zi_asset> movie = VQAssetFromURL(QUrl(QStringLiteral("https://cdn.example.org/a.mov")));
  ASSERT_TRUE(movie);
  // The ending would make this a movie by name, but the address is not a local file, and that
  // decides first.
  EXPECT_EQ(textOf(movie, "type"), QStringLiteral("external-url"));
  EXPECT_EQ(textOf(movie, "name"), QStringLiteral("cdn.example.org"));
}

TEST_F(MediaAssets, TwoImportsOfOneFileDifferOnlyInHandle) {
  const vq_sptr<zi_asset> a = VQAssetFromURL(fileUrl(movie));
  const vq_sptr<zi_asset> b = VQAssetFromURL(fileUrl(movie));
  ASSERT_TRUE(a && b);
  // Every import makes a handle of its own, so importing a file twice gives two separate assets in
  // a library.
  EXPECT_NE(zi_handle::compare(a->_handle().get(), b->_handle().get()), 0);
  // The metadata must match completely, so nothing that changes between two imports, such as the
  // time of importing, may be stored in it.
  EXPECT_EQ(a->_meta()->_compare(b->_meta()), 0);
}

TEST_F(MediaAssets, EightThreadsImportAsOneDoes) {
  const QString files[] = {movie, wav, png, text, capsMovie};
  std::vector<QUrl> urls;
  // Forty addresses go round the five files, so each file is imported eight times, by several
  // threads.
  for (int i = 0; i < 40; ++i) urls.push_back(fileUrl(files[i % 5]));
  // The parallel results get their full size beforehand. Each thread then writes only to its own
  // elements, and the vector neither grows nor needs a lock.
  std::vector<vq_sptr<zi_asset>> serial, parallel(urls.size());
  for (const QUrl &url : urls) serial.push_back(VQAssetFromURL(url));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Thread t takes t, t + 8, t + 16 and so on. Thread 0 gets 0, 8, 16, 24 and 32, which are
      // files 0, 3, 1, 4 and 2, so every thread meets all five kinds.
      for (size_t i = size_t(t); i < urls.size(); i += 8) parallel[i] = VQAssetFromURL(urls[i]);
    });
  for (auto &thread : threads) thread.join();
  for (size_t i = 0; i < urls.size(); ++i) {
    ASSERT_TRUE(serial[i] && parallel[i]) << i;
    // The handles differ between the two runs, so only the metadata is compared.
    EXPECT_EQ(serial[i]->_meta()->_compare(parallel[i]->_meta()), 0) << i;
  }
}

TEST(Placeholders, StubAndStringMeta) {
  // The test does not create this file: the placeholder is made from the address alone.
  const vq_sptr<zi_asset> stub = VQStubAssetFromURL(QUrl::fromLocalFile("/media/my shot.mov"));
  ASSERT_TRUE(stub);
  // Four keys against the 27 of a finished movie import.
  EXPECT_EQ(stub->_meta()->_count(), 4u);
  EXPECT_EQ(textOf(stub, "name"), QStringLiteral("my shot"));
  EXPECT_EQ(textOf(stub, "url"), QStringLiteral("file:///media/my%20shot.mov"));
  // Status 1 marks the placeholder; an asset whose media has been read has 0.
  EXPECT_EQ(numberOf<int32_t>(stub, "status", vq_type_int32), 1);
  EXPECT_EQ(textOf(stub, "type"), QString());
  const auto graph = vq_query<zi_graph>(stub->_object());
  ASSERT_TRUE(graph);
  EXPECT_EQ(VQQString(graph->_output()->_name()), QStringLiteral("out"));
  // The output can be evaluated with no context and gives a plain 0.0, so a placeholder already
  // has a graph that yields a value before its media is read.
  auto value = graph->_output()->_value(nullptr);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->_type(), vq_type_float64);
  EXPECT_EQ(value->element_as<double>(0), 0.0);
  EXPECT_EQ(textOf(VQStubAssetFromURL(QUrl("https://vimeo.com/1")), "name"), QStringLiteral("vimeo.com"));

  // With no texts to add, the same asset comes back and not a copy.
  EXPECT_EQ(VQAssetWithStringMeta(stub, nullptr), stub);
  const QVariantMap notes{{"notes", "from the importer"}, {"name", "renamed"}};
  // A given text replaces the stored one, and the remaining keys stay. Handle and object are
  // carried over, so the result can take the place of the asset it was made from.
  const vq_sptr<zi_asset> merged = VQAssetWithStringMeta(stub, &notes);
  EXPECT_EQ(textOf(merged, "notes"), QStringLiteral("from the importer"));
  EXPECT_EQ(textOf(merged, "name"), QStringLiteral("renamed"));
  EXPECT_EQ(numberOf<int32_t>(merged, "status", vq_type_int32), 1);
  EXPECT_EQ(merged->_handle(), stub->_handle());
  EXPECT_EQ(merged->_object(), stub->_object());
  // An asset without metadata is accepted too; the given texts then become its metadata.
  const vq_sptr<zi_asset> bare = zi_asset::create(zi_handle::create(), nullptr, nullptr);
  EXPECT_EQ(textOf(VQAssetWithStringMeta(bare, &notes), "notes"), QStringLiteral("from the importer"));
}

// ---- graphs

vq_sptr<zi_asset> assetOfType(const char *type, bool withInfo) {
  // Only the keys that decide the choice of graph are set, and the asset has no object of its own.
  VQEngineDictBuilder meta;
  meta.text("type", type);
  if (withInfo) meta.set("media-info", vq_dict_of({{MediaPathKey(), vq_sptr<zi_object>(zi_string::create("/x.wav"))}}));
  return zi_asset::create(zi_handle::create(), meta.dict(), nullptr);
}

TEST(AssetGraphs, AudioGraphOnlyForDescribedAudio) {
  const uint64_t audioLinks = zi_asset_loader::create_asset_graph(assetOfType("audio", true), true)->_links()->_count();
  const uint64_t defaultLinks = zi_asset_loader::create_asset_graph(assetOfType("audio", true), false)->_links()->_count();
  // The link count is what tells the two graphs apart. If both had the same number, the
  // comparisons below would pass whichever graph was chosen.
  ASSERT_NE(audioLinks, defaultLinks);
  const struct {
    const char *type;
    bool info;
    uint64_t links;
  } cases[] = {{"audio", true, audioLinks}, {"audio, video", true, defaultLinks}, {"audio", false, defaultLinks}};
  // Both conditions must hold for the audio graph: the type is exactly "audio" and the media is
  // described. "audio, video" and undescribed audio get the default one.
  for (const auto &c : cases) EXPECT_EQ(VQAssetGraph(assetOfType(c.type, c.info))->_links()->_count(), c.links) << c.type;
}

TEST(AssetGraphs, EditableGraphDropsOnlyTheLoader) {
  // An empty description is enough to build the graph; no file is involved.
  const vq_sptr<zi_graph> media = zi_asset_loader::create_wgraph(vq_dict_of({}));
  const vq_sptr<zi_pin> loader = VQMediaSourceOfGraph(media);
  ASSERT_TRUE(loader);
  const vq_sptr<zi_graph> editable = VQEditableGraph(media);
  ASSERT_TRUE(editable);
  EXPECT_FALSE(VQMediaSourceOfGraph(editable));
  // Exactly one link goes, the one from the loader, and the rest of the graph keeps its
  // connections.
  EXPECT_EQ(editable->_links()->_count(), media->_links()->_count() - 1);
  // Compared by address: the loader pin must be gone from the pins as well as from the links.
  for (uint64_t i = 0; i < editable->_pins()->_count(); ++i) EXPECT_NE(editable->_pins()->_element(i).get(), loader.get());

  const vq_sptr<zi_graph> byHandle = VQAssetGraph(assetOfType("video", true));
  // A graph without a loader has nothing to drop and comes back as the same object, as does the
  // text graph below.
  EXPECT_EQ(VQEditableGraph(byHandle), byHandle);
  const vq_sptr<zi_graph> text = VQCreateTextGraph(vq_dict_of({}));
  ASSERT_TRUE(text);
  EXPECT_EQ(VQEditableGraph(text), text);
  // A null graph is accepted and gives null.
  EXPECT_FALSE(VQGraphReplacingSource(nullptr, loader, loader));
}

TEST(AssetGraphs, ReplacingASourceThatFeedsTwoInputs) {
  const vq_sptr<zi_graph> media = zi_asset_loader::create_wgraph(vq_dict_of({}));
  const vq_sptr<zi_pin> loader = VQMediaSourceOfGraph(media);
  // Feed a second input (the one the first node fed) from the loader too.
  const vq_sptr<zi_mgraph> m = zi_mgraph::create(media);
  vq_sptr<zi_vpin> second;
  // Finds the first link that does not start at the loader and takes the input it leads to; the
  // loop ends as soon as one is found.
  for (uint64_t i = 0; i < media->_links()->_count() && !second; ++i) {
    auto link = vq_query<zi_link>(media->_links()->_element(i));
    if (link->_source().get() != loader.get()) second = link->_destination();
  }
  ASSERT_TRUE(second);
  m->_connect(loader, second);
  const vq_sptr<zi_graph> twice = m->_graph();

  const vq_sptr<zi_vpin> fresh = zi_vpin::create(zi_string::create("(zi_sample)fresh"), VQF64(1.0));
  const vq_sptr<zi_graph> replaced = VQGraphReplacingSource(twice, loader, fresh);
  ASSERT_TRUE(replaced);
  // Counts the inputs fed by the new source. A replacement that stopped at the first match would
  // give 1 and leave a link from the loader, which the loop also rules out.
  int fed = 0;
  for (uint64_t i = 0; i < replaced->_links()->_count(); ++i) {
    auto link = vq_query<zi_link>(replaced->_links()->_element(i));
    EXPECT_NE(link->_source().get(), loader.get());
    if (link->_source().get() == fresh.get()) ++fed;
  }
  EXPECT_EQ(fed, 2);
  EXPECT_FALSE(VQMediaSourceOfGraph(replaced));
}

// ---- refresh

TEST_F(MediaAssets, RefreshReadsTheReplacedFile) {
  // A folder of its own, because this test adds files that the other tests of the suite should not
  // see.
  QTemporaryDir own;
  const QString path = libfix::writeMovie(own, "take.mov", 0.6);
  const vq_sptr<zi_asset> imported = VQAssetFromURL(fileUrl(path));
  ASSERT_TRUE(imported);
  // The user renamed, tagged and colour-managed it in the library.
  VQEngineDictBuilder edits;
  edits.text("name", "Hero take")
      .set("tags", vq_array_of({vq_sptr<zi_object>(zi_tag::create(zi_string::create("Close Up"), zi_array::create(), 1))}))
      .text("color-space", "sRGB")
      .f64("scrub-time", 0.3)
      .i32("status", 1);
  // An edit makes a new asset: the changed keys are merged over the old metadata, while handle and
  // object are passed on.
  const vq_sptr<zi_asset> edited =
      zi_asset::create(imported->_handle(), imported->_meta()->_merge(edits.dict()), imported->_object());

  // Relinked to a longer file of another frame size.
  const QString longer = libfix::writeMovie(own, "take v2.mov", 1.6, "32x16");
  ASSERT_FALSE(longer.isEmpty());
  // The builder still holds the earlier edits, so the second merge writes those again together
  // with the new address.
  edits.text("url", QUrl::fromLocalFile(longer).toString(QUrl::FullyEncoded));
  const vq_sptr<zi_asset> relinked =
      zi_asset::create(edited->_handle(), edited->_meta()->_merge(edits.dict()), edited->_object());
  const vq_sptr<zi_asset> refreshed = VQRefreshAssetFromMedia(relinked);
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(refreshed->_handle(), imported->_handle());
  // What comes from the media is read anew: the end goes from about 0.6 to 1.6 and the width to
  // 32. The scrub time returns to 0 and the status to 0, although both had been edited.
  EXPECT_NEAR(numberOf<double>(refreshed, "end", vq_type_float64), 1.6, 0.1);
  EXPECT_EQ(numberOf<uint32_t>(refreshed, "width", vq_type_uint32), 32u);
  EXPECT_EQ(numberOf<double>(refreshed, "scrub-time", vq_type_float64), 0.0);
  EXPECT_EQ(numberOf<int32_t>(refreshed, "status", vq_type_int32), 0);
  EXPECT_EQ(textOf(refreshed, "name"), QStringLiteral("Hero take"));
  // The import had taken the colour space from the file, but a refresh leaves the stored one
  // alone, just like the name and the tags.
  EXPECT_EQ(textOf(refreshed, "color-space"), QStringLiteral("sRGB"));
  EXPECT_EQ(vq_query<zi_array>(metaOf(refreshed, "tags"))->_count(), 1u);

  // A frame evaluated through a library comes from the new file.
  const vq_sptr<zi_library> library = zi_library::create()->_add_asset(refreshed);
  const vq_sptr<zi_graph> clip = VQAssetGraph(refreshed);
  const auto context = zi_context::create(library, 0.2, nullptr);
  const auto sample = vq_value_object<zi_sample>(clip->_value(context));
  ASSERT_TRUE(sample);
  ASSERT_TRUE(sample->_video());
  EXPECT_EQ(sample->_video()->_size().width, 32u);
  EXPECT_EQ(sample->_video()->_size().height, 16u);
}

TEST_F(MediaAssets, RefreshOfAudioMissingAndMixedArrays) {
  VQLogCapture log;
  const vq_sptr<zi_asset> tone = VQAssetFromURL(fileUrl(wav));
  ASSERT_TRUE(tone);
  // Drops what the import logged, so the check for an empty log below covers the refresh alone.
  log.clear();
  const vq_sptr<zi_asset> again = VQRefreshAssetFromMedia(tone);
  // A refresh does not use the import's fallback rate: the timescale of sound goes from about
  // 29.97 to 0.
  EXPECT_EQ(numberOf<double>(again, "timescale", vq_type_float64), 0.0);
  EXPECT_EQ(textOf(again, "type"), QStringLiteral("audio"));
  EXPECT_TRUE(log.lines().isEmpty());

  // A file gone that no reader claims: external for 1/24 s, with empty file
  // facts and a new loader.
  const vq_sptr<zi_asset> gone = zi_asset::create(
      zi_handle::create(), VQEngineDictBuilder().text("url", "file:///no/such/file.txt").text("name", "Gone").dict(), nullptr);
  const vq_sptr<zi_asset> external = VQRefreshAssetFromMedia(gone);
  EXPECT_EQ(textOf(external, "type"), QStringLiteral("external"));
  // The length for a file without a reader also differs from the import: one frame at 24 a second,
  // about 0.0417 seconds.
  EXPECT_DOUBLE_EQ(numberOf<double>(external, "end", vq_type_float64), 1.0 / 24.0);
  EXPECT_DOUBLE_EQ(numberOf<double>(external, "timescale", vq_type_float64), 24.0);
  EXPECT_TRUE(textOf(external, "file-size").isEmpty());
  EXPECT_EQ(textOf(external, "name"), QStringLiteral("Gone"));
  // The asset had no object before, and here the loader itself becomes the object, not a graph
  // around it.
  EXPECT_TRUE(vq_query<zi_asset_loader>(external->_object()));

  // A movie gone: the readers describe it without a time range, so the
  // metadata stays as it was while a new loader takes its place.
  const vq_sptr<zi_asset> movieGone = VQRefreshAssetFromMedia(zi_asset::create(
      tone->_handle(), tone->_meta()->_merge(VQEngineDictBuilder().text("url", "file:///no/such/take.mov").dict()),
      tone->_object()));
  // The type stays "audio" although the address now ends in ".mov", which shows that the metadata
  // was left alone.
  EXPECT_EQ(textOf(movieGone, "type"), QStringLiteral("audio"));
  EXPECT_NEAR(numberOf<double>(movieGone, "end", vq_type_float64), 0.5, 0.01);
  EXPECT_TRUE(VQMediaSourceOfGraph(vq_query<zi_graph>(movieGone->_object())));
  // Compares the loader pins themselves: the graph is kept in form, but its source has to be
  // another object.
  EXPECT_NE(VQMediaSourceOfGraph(vq_query<zi_graph>(movieGone->_object())), VQMediaSourceOfGraph(vq_query<zi_graph>(tone->_object())));

  const vq_sptr<zi_array> mixed = vq_array_of(
      {vq_sptr<zi_object>(tone), vq_sptr<zi_object>(zi_storynode::create(zi_string::create("p"), tone->_handle())),
       vq_sptr<zi_object>(gone)});
  const vq_sptr<zi_array> both = VQRefreshAssetsFromMedia(mixed);
  // The story node is dropped, so three elements become two. The assets keep their order, which
  // puts the second one at index 1.
  ASSERT_EQ(both->_count(), 2u);
  EXPECT_EQ(vq_query<zi_asset>(both->_element(1))->_handle(), gone->_handle());
}
} // namespace
