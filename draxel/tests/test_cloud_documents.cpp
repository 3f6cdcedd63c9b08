// The cloud exchange's two documents: media packages and the project file,
// their round trips, what is rewritten, and damaged or foreign input.

#include "test_files.h"
#include "browser/ZAMediaDocument.h"
#include "browser/ZAProjectDocument.h"
#include "theme_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// A package directory holding exactly the given files.
QString packageWith(const QTemporaryDir &dir, const QString &name, const QMap<QString, QByteArray> &files) {
  // The suffix is added here, so callers pass the bare name: "m" becomes "m.zacloudasset" inside
  // the temporary directory and goes away with it. The folder is made before the loop, so an empty
  // map would still give an existing, empty package.
  const QString path = dir.filePath(name + ".zacloudasset");
  QDir().mkpath(path);
  for (auto it = files.begin(); it != files.end(); ++it) writeTestFile(path + "/" + it.key(), it.value());
  return path;
}
} // namespace

// One document is filled and saved, a second one reads the same path, and then the first is
// changed again. The later half relies on what saveTo left in the first document's wrapper, so the
// steps cannot be reordered freely.
TEST(CloudMediaDocument, RoundTripRewritesOnlyTheChangedPieces) {
  QTemporaryDir dir;
  ZAMediaDocument written;
  // The two pictures differ in size and colour, so a mix-up of picture and thumbnail shows in the
  // comparisons after reading.
  written.updateImageData(pngBytes({8, 6}, Qt::red));
  written.updateThumbnailData(pngBytes({4, 3}, Qt::blue));
  written.updateTitle("Pier at dusk");
  written.updateProjectPath({"Ferry", "Pilot"});
  written.updateNotes("wide, low sun");
  written.updateMovieFilePath("Movies/pier.mov");
  written.updateAssetType("video");
  written.updateParentLevel("Scene");
  written.updateRating(4);
  written.updateRating(6); // ignored
  // The 4 of the earlier call survives: a rating past 5 is dropped, not clamped to 5.
  EXPECT_EQ(written.getRating(), 4u);
  const QString path = dir.filePath("pier.zacloudasset");
  ASSERT_TRUE(written.saveTo(path));
  // QDir sorts by name unless told otherwise, hence the alphabetical list. Comparing the whole
  // list also catches a stray extra file.
  EXPECT_EQ(QDir(path).entryList(QDir::Files), (QStringList{"Image.png", "Metadata.json", "Thumbnail.png"}));

  ZAMediaDocument read;
  // Reading into a fresh document makes sure the values below come from the disk and not from what
  // the setters stored.
  ASSERT_TRUE(read.readFromPath(path));
  EXPECT_EQ(read.getTitle(), "Pier at dusk");
  EXPECT_EQ(read.getProjectPath(), (QStringList{"Ferry", "Pilot"}));
  EXPECT_EQ(read.getNotes(), "wide, low sun");
  EXPECT_EQ(read.getMovieFilePath(), "Movies/pier.mov");
  EXPECT_EQ(read.getAssetType(), "video");
  EXPECT_EQ(read.getParentLevel(), "Scene");
  EXPECT_EQ(read.getRating(), 4u);
  // The picture is compared as encoded bytes, so saving and reading must hand them on without
  // encoding them again.
  EXPECT_EQ(read.imageData(), written.imageData());
  EXPECT_EQ(read.thumbnailImage().size(), QSize(4, 3));
  EXPECT_TRUE(read.rootFileWrapper().isEmpty()) << "what was read is not kept as the wrapper";
  EXPECT_TRUE(QJsonDocument::fromJson(readTestFile(path + "/Metadata.json")).isObject());
  // A line break and four spaces before a top-level key is how QJsonDocument writes its indented
  // form; the compact form has neither.
  EXPECT_TRUE(readTestFile(path + "/Metadata.json").contains("\n    \"title\"")) << "pretty-printed";

  // A title change drops only the metadata; the picture already in the
  // wrapper is handed on as it was, not made again.
  const char *imageBytes = written.rootFileWrapper().value("Image.png").constData();
  written.updateTitle("Pier at night");
  EXPECT_FALSE(written.rootFileWrapper().contains("Metadata.json"));
  ASSERT_TRUE(written.rootFileWrapper().contains("Image.png"));
  ASSERT_TRUE(written.saveTo(path));
  // value() returns a QByteArray sharing the wrapper's buffer, so the same address after the save
  // means the same buffer was kept. Equal bytes alone would not tell it from a picture encoded a
  // second time.
  EXPECT_EQ(written.rootFileWrapper().value("Image.png").constData(), imageBytes);
  EXPECT_TRUE(readTestFile(path + "/Metadata.json").contains("Pier at night"));
  EXPECT_EQ(readTestFile(path + "/Image.png"), written.imageData());

  // 6 changes nothing, 5 is stored and marks the metadata for rewriting.
  written.updateRating(6);
  // The save above put the metadata back into the wrapper. Had the refused rating counted as a
  // change, the entry would be gone here, as it is after the 5 below.
  EXPECT_TRUE(written.rootFileWrapper().contains("Metadata.json"));
  written.updateRating(5);
  EXPECT_FALSE(written.rootFileWrapper().contains("Metadata.json"));
  EXPECT_EQ(written.getRating(), 5u);

  // Pictures by type: only PNG data is taken; an image is encoded as PNG.
  written.updateAssetData("not taken", "public.jpeg");
  // The file still holds the picture of the last save, which makes it the reference for both
  // refused updates.
  EXPECT_EQ(written.imageData(), readTestFile(path + "/Image.png"));
  // A null image has no pixels to encode; the picture already held stays instead of being emptied.
  written.updateImage(QImage());
  EXPECT_EQ(written.imageData(), readTestFile(path + "/Image.png"));
  // PNG is lossless and the image is one flat colour, so a single pixel can be compared exactly.
  QImage green(5, 5, QImage::Format_RGB32);
  green.fill(Qt::green);
  written.updateImage(green);
  EXPECT_EQ(QImage::fromData(written.imageData(), "PNG").pixelColor(2, 2), QColor(Qt::green));
}

// Asking for a piece has three outcomes: a held piece gives its bytes, a known piece that is not
// held gives nothing and leaves the error code at 0, and an unknown type gives nothing with code
// -4. Callers therefore need the error to tell the last two apart.
TEST(CloudMediaDocument, PiecesByTypeAndTheUnknownTypeError) {
  QTemporaryDir dir;
  ZAMediaDocument onlyMetadata;
  ASSERT_TRUE(onlyMetadata.readFromPath(packageWith(dir, "m", {{"Metadata.json", R"({"title":"t"})"}})));
  VQDocumentError error;
  EXPECT_FALSE(onlyMetadata.dataOfType("public.png", &error));
  EXPECT_FALSE(onlyMetadata.dataOfType("thumbnail", &error));
  EXPECT_EQ(error.code, 0) << "a piece not held is no error";
  ASSERT_TRUE(onlyMetadata.dataOfType("json", &error));
  EXPECT_EQ(QJsonDocument::fromJson(*onlyMetadata.dataOfType("json")).object().value("title"), "t");

  // An array is valid JSON, so the package opens, but metadata has to be an object. Asking for it
  // is then an error with code -4, unlike the pictures above, which were merely absent.
  ZAMediaDocument arrayMetadata;
  ASSERT_TRUE(arrayMetadata.readFromPath(packageWith(dir, "a", {{"Metadata.json", R"(["title","t"])"}})));
  EXPECT_FALSE(arrayMetadata.metadata());
  EXPECT_FALSE(arrayMetadata.dataOfType("json", &error));
  EXPECT_EQ(error.domain, "NSOSStatusErrorDomain");
  EXPECT_EQ(error.code, -4);

  for (const char *type : {"public.jpeg", "", "com.velmora.cloudproject"}) {
    // A new error object for each type, so that a code left by an earlier round cannot satisfy the
    // checks.
    VQDocumentError unknown;
    EXPECT_FALSE(onlyMetadata.dataOfType(type, &unknown)) << type;
    EXPECT_EQ(unknown.code, -4) << type;
    EXPECT_EQ(unknown.domain, "NSOSStatusErrorDomain") << type;
  }
  VQDocumentError refused;
  ZAMediaDocument other;
  // The same package was read without trouble above; here the type name alone is different, so the
  // refusal comes from the type and not from the content.
  EXPECT_FALSE(other.readFromPackage(dir.filePath("m.zacloudasset"), "com.velmora.cloudproject", &refused));
  EXPECT_EQ(refused.code, -4);
}

// Damaged or foreign packages: each row is the metadata file's bytes and what
// reading answers.
TEST(CloudMediaDocument, DamagedMetadataTable) {
  struct Row {
    const char *name;
    QByteArray metadata;
    // What readFromPath answers. It is false where the bytes do not parse as JSON at all; valid
    // JSON of the wrong kind, such as an array, still opens.
    bool opens;
    // Checked for rows that open; the loop moves on before this for the others.
    bool hasMetadata;
    QString title;
    unsigned rating;
    // Whether getProjectPath holds a value. An empty array counts as a path without titles, while
    // a plain string or a number among the titles gives no path.
    bool pathIsTitles;
  };
  // In UTF-8 the byte 0xE9 begins a three-byte sequence, and the quote after it cannot continue
  // one, so the text is invalid.
  const QByteArray latin1 = QByteArray("{\"title\":\"Caf") + char(0xE9) + "\"}";
  // The length is in bytes: the byte order mark, 13 characters and the terminating zero are 15
  // units of two bytes, 30 in all. fromRawData does not copy, which works because a string literal
  // lives as long as the program.
  const QByteArray utf16 = QByteArray::fromRawData(reinterpret_cast<const char *>(u"\xFEFF{\"title\":\"x\"}"), 30);
  // A field of the wrong kind falls back alone, to an empty title, a rating of 0 or no path, and
  // the document still opens. Ratings must be whole numbers up to 5, so 7, -1, 2.5 and "5" all
  // read as 0. 1e400 is different: it does not fit a double, so the parse itself fails and the
  // document does not open. Of a key listed twice, the last value counts.
  const QList<Row> rows{
      {"plain", R"({"title":"a","rating":3,"projPath":["P","S"]})", true, true, "a", 3, true},
      {"not JSON", "{\"title\":", false, false, "", 0, false},
      {"empty file", "", false, false, "", 0, false},
      {"array", "[1,2]", true, false, "", 0, false},
      {"a bare string", "\"title\"", true, false, "", 0, false},
      {"Latin-1 bytes", latin1, false, false, "", 0, false},
      {"UTF-16", utf16, false, false, "", 0, false},
      {"title listed twice", R"({"title":"first","title":"second"})", true, true, "second", 0, false},
      {"title not a string", R"({"title":7})", true, true, "", 0, false},
      {"rating too large", R"({"rating":7})", true, true, "", 0, false},
      {"rating negative", R"({"rating":-1})", true, true, "", 0, false},
      {"rating a fraction", R"({"rating":2.5})", true, true, "", 0, false},
      {"rating a string", R"({"rating":"5"})", true, true, "", 0, false},
      {"rating past double", R"({"rating":1e400})", false, false, "", 0, false},
      {"path with a number", R"({"projPath":["P",3]})", true, true, "", 0, false},
      {"path a string", R"({"projPath":"/P/S"})", true, true, "", 0, false},
      {"empty path", R"({"projPath":[]})", true, true, "", 0, true},
  };
  QTemporaryDir dir;
  for (const Row &row : rows) {
    // The thumbnail is a valid picture in every row, so a failure below can be put down to the
    // metadata.
    const QString path = packageWith(dir, row.name, {{"Metadata.json", row.metadata}, {"Thumbnail.png", pngBytes({2, 2}, Qt::red)}});
    ZAMediaDocument document;
    VQDocumentError error;
    EXPECT_EQ(document.readFromPath(path, &error), row.opens) << row.name;
    if (!row.opens) {
      EXPECT_FALSE(error.message.isEmpty()) << row.name;
      // A second document reads the package directly, with no error object and the answer ignored:
      // what matters is which pieces it holds after the failed metadata.
      ZAMediaDocument pieces;
      pieces.readFromPackage(path, ZAMediaDocument::typeName(), nullptr);
      EXPECT_FALSE(pieces.thumbnailData().isEmpty()) << row.name << ": the pictures are read all the same";
      continue;
    }
    EXPECT_EQ(bool(document.metadata()), row.hasMetadata) << row.name;
    EXPECT_EQ(document.getTitle(), row.title) << row.name;
    EXPECT_EQ(document.getRating(), row.rating) << row.name;
    EXPECT_EQ(bool(document.getProjectPath()), row.pathIsTitles) << row.name;
  }
}

TEST(CloudMediaDocument, PiecesOutsideThePackageAreNotRead) {
  QTemporaryDir dir;
  // The linked file is not a picture, but imageData gives raw bytes, so a followed link would show
  // as non-empty data.
  writeTestFile(dir.filePath("secret.png"), "secret");
  const QString path = packageWith(dir, "linked", {{"Metadata.json", R"({"title":"l"})"}});
  // Asserted rather than expected: if the links could not be made, the pieces would be empty for
  // another reason and the checks would prove nothing.
  ASSERT_TRUE(QFile::link(dir.filePath("secret.png"), path + "/Image.png"));
  ASSERT_TRUE(QFile::link(dir.filePath("secret.png"), path + "/Thumbnail.png"));
  ZAMediaDocument document;
  // The metadata is a regular file in the package, so the document opens; the linked pieces are
  // left empty without failing the read.
  ASSERT_TRUE(document.readFromPath(path));
  EXPECT_TRUE(document.imageData().isEmpty());
  EXPECT_TRUE(document.thumbnailData().isEmpty());

  // An oversized thumbnail is not decoded.
  ZAMediaDocument huge;
  // One pixel past the limit on one side is enough to be refused, and a height of 1 keeps the
  // picture small to make.
  huge.updateThumbnailData(pngBytes({ZAMediaDocument::MaxThumbnailSide + 1, 1}, Qt::red));
  EXPECT_TRUE(huge.thumbnailImage().isNull());
  huge.updateThumbnailData("not a picture");
  EXPECT_TRUE(huge.thumbnailImage().isNull());
}

TEST(CloudProjectDocument, RoundTripDamagedTextAndOtherTypes) {
  // The comparison after the round trip is on whole parsed documents, so the text has to carry the
  // same keys the document writes, including empty notes and children.
  const QByteArray json = R"({"name":"Ferry","level":"Project","notes":"n","rating":2,
    "children":[{"name":"Pilot","level":"Show","notes":"","rating":0,"children":[]}]})";
  ZAProjectDocument document;
  ASSERT_TRUE(document.readFromData(json, ZAProjectDocument::typeName()));
  ASSERT_TRUE(document.getProjectTree());
  const std::optional<QByteArray> data = document.dataOfType(ZAProjectDocument::typeName());
  ASSERT_TRUE(data);
  // Parsed documents are compared, so spacing and key order may differ.
  EXPECT_EQ(QJsonDocument::fromJson(*data), QJsonDocument::fromJson(json));

  QTemporaryDir dir;
  const QString path = dir.filePath("project.zacloudproj");
  ASSERT_TRUE(document.writeToPath(path));
  ZAProjectDocument reread;
  ASSERT_TRUE(reread.readFromPath(path));
  EXPECT_EQ(reread.getProjectTree()->getChildren().first()->title, "Pilot");

  // Text that is not a tree still reads, leaving no tree, and then the file
  // on disk is not replaced by nothing.
  const QByteArray notUtf8 = QByteArray("{\"name\":\"Caf") + char(0xE9) + "\"}";
  // In turn: text cut off, valid JSON that is no object, invalid UTF-8, and no bytes at all.
  for (const QByteArray &damaged : {QByteArray("{\"name\":"), QByteArray("[]"), notUtf8, QByteArray()}) {
    ZAProjectDocument broken;
    // A tree is set first, so its absence after the read shows that damaged text clears it and
    // does not just fail to add one.
    broken.updateWithProjectTree(document.getProjectTree());
    EXPECT_TRUE(broken.readFromData(damaged, ZAProjectDocument::typeName())) << damaged.constData();
    EXPECT_FALSE(broken.getProjectTree()) << damaged.constData();
    VQDocumentError error;
    EXPECT_FALSE(broken.dataOfType(ZAProjectDocument::typeName(), &error));
    // The path holds the file written earlier. A document without a tree must fail before touching
    // it, which the byte comparison confirms.
    EXPECT_FALSE(broken.writeToPath(path, &error));
    EXPECT_EQ(readTestFile(path), *data);
  }

  VQDocumentError refused;
  // A wrong type is refused before the content counts: the text is valid, yet the read fails.
  // Compare the damaged text above, which is accepted and clears the tree.
  EXPECT_FALSE(document.readFromData(json, "com.velmora.cloudasset", &refused));
  EXPECT_EQ(refused.domain, "NSOSStatusErrorDomain");
  EXPECT_EQ(refused.code, -4);
  EXPECT_TRUE(document.getProjectTree()) << "a refused read leaves the tree";
  VQDocumentError unknown;
  // "json" names a piece of the media document; the project document answers it as an unknown
  // type.
  EXPECT_FALSE(document.dataOfType("json", &unknown));
  EXPECT_EQ(unknown.code, -4);
}
