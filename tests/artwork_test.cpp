// Checks the committed raster artwork that resources/make-artwork.sh renders from the SVG sources:
// the therapist picture (a baseline JFIF JPEG, fading into black below the figure), the Windows
// icon (one 32 x 32 image, 4 bpp with an AND mask) and the freedesktop icon-theme PNGs.
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#ifndef DIVANEL_SOURCE_DIR
#error "DIVANEL_SOURCE_DIR must name the source tree"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds paths under the source tree given at build time, so the tests read the committed files
// and not copies.
std::string sourcePath(const std::string& relative) {
    return std::string(DIVANEL_SOURCE_DIR) + "/" + relative;
}

// A missing or unreadable file gives an empty vector; the tests detect that with empty() or a size
// check rather than an exception.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// QImage is null when the file is missing or Qt has no reader for it.
QImage loadImage(const std::string& path) {
    return QImage(QString::fromStdString(path));
}

// Big-endian, as JPEG segment lengths and frame fields are; at() throws std::out_of_range past the
// end instead of reading beyond it.
unsigned be16(const Bytes& b, std::size_t at) {
    return (unsigned{b.at(at)} << 8) | b.at(at + 1);
}

unsigned le16(const Bytes& b, std::size_t at) {
    return unsigned{b.at(at)} | (unsigned{b.at(at + 1)} << 8);
}

// Two little-endian halves, low one first: bytes 0x02 0x03 0x00 0x00 give 0x0302, which is 770.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return std::uint32_t{le16(b, at)} | (std::uint32_t{le16(b, at + 2)} << 16);
}

// ---- therapist.jpg ---------------------------------------------------------------------------

constexpr int kPictureWidth = 576;
constexpr int kPictureHeight = 437;
// First row of the band that must be black; it runs to the last row, 436, which makes 92 rows.
constexpr int kBlackFromRow = 345;

// What the header segments in front of the first scan say about a JPEG stream.
struct JpegHeader {
    bool soi = false;
    bool jfif = false;
    // Counts every SOF0 segment, so a second baseline frame fails the test's check for exactly
    // one.
    int baselineFrames = 0; // SOF0
    int otherFrames = 0;    // SOF1..SOF15: extended, progressive, lossless, arithmetic
    int precision = 0;
    int height = 0;
    int width = 0;
    int components = 0;
    bool reachedScan = false;
};

// Walks the marker segments after SOI until the first scan (SOS) and records the frame fields. It
// stops early on a byte that is not a marker, a length below 2, or a segment running past the
// file; reachedScan then stays false, which the test reports as a malformed header.
JpegHeader parseJpegHeader(const Bytes& b) {
    JpegHeader h;
    h.soi = b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8;
    std::size_t at = 2;
    // At least a marker and its two length bytes must remain before a segment is read.
    while (h.soi && at + 4 <= b.size()) {
        if (b[at] != 0xFF) {
            break; // not a marker: the header is malformed
        }
        const std::uint8_t marker = b[at + 1];
        // Repeated 0xFF bytes before a marker are padding; skipping one byte at a time reaches the
        // real marker.
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        // The length counts its own two bytes but not the marker, so a segment at offset 2 with
        // length 16 ends before offset 20.
        const std::size_t length = be16(b, at + 2);
        const std::size_t body = at + 4;
        if (length < 2 || at + 2 + length > b.size()) {
            break;
        }
        // Length 7 is the two length bytes plus the five bytes of the "JFIF\0" identifier.
        if (marker == 0xE0 && length >= 7 && b[body] == 'J' && b[body + 1] == 'F' &&
            b[body + 2] == 'I' && b[body + 3] == 'F' && b[body + 4] == 0) {
            h.jfif = true;
        }
        // SOF markers are 0xC0 to 0xCF, except DHT (0xC4), JPG (0xC8) and DAC (0xCC), which share
        // that range.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && marker != 0xC0) {
            ++h.otherFrames;
        }
        // The SOF0 body needs 6 bytes after the length: precision, height, width and the component
        // count.
        if (marker == 0xC0 && length >= 8) {
            ++h.baselineFrames;
            h.precision = b[body];
            h.height = static_cast<int>(be16(b, body + 1));
            h.width = static_cast<int>(be16(b, body + 3));
            h.components = b[body + 5];
        }
        if (marker == 0xDA) {
            h.reachedScan = true;
            break;
        }
        // Skips the marker pair and the whole segment.
        at += 2 + length;
    }
    return h;
}

// Mean and maximum gray level over the rows [first, last] of the whole width.
struct RowStats {
    double mean = 0;
    int max = 0;
};

// Both bounds are inclusive; the gray level comes from qGray, from 0 to 255.
RowStats rowStats(const QImage& image, int first, int last) {
    RowStats s;
    long long sum = 0;
    long long count = 0;
    for (int y = first; y <= last; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int g = qGray(image.pixel(x, y));
            sum += g;
            s.max = qMax(s.max, g);
            ++count;
        }
    }
    // An empty range (first past last) gives a mean of 0 instead of dividing by zero.
    s.mean = count ? static_cast<double>(sum) / static_cast<double>(count) : 0;
    return s;
}

class TherapistPicture : public ::testing::Test {
protected:
    // Loads the file once for all the suite's tests, as raw bytes for the header checks and
    // decoded for the pixel checks.
    static void SetUpTestSuite() {
        bytes_ = readBytes(sourcePath("resources/therapist.jpg"));
        image_ = loadImage(sourcePath("resources/therapist.jpg"));
    }
    static void TearDownTestSuite() {
        bytes_.clear();
        image_ = QImage();
    }
    static inline Bytes bytes_;
    static inline QImage image_;
};

TEST_F(TherapistPicture, IsSmallBaselineJfifWithThreeComponents) {
    ASSERT_FALSE(bytes_.empty()) << "resources/therapist.jpg is missing";
    // The file must stay below 100 KiB (102,400 bytes).
    EXPECT_LT(bytes_.size(), 100u * 1024u);

    const JpegHeader h = parseJpegHeader(bytes_);
    EXPECT_TRUE(h.soi) << "no SOI marker first";
    EXPECT_TRUE(h.jfif) << "no APP0 JFIF segment";
    EXPECT_TRUE(h.reachedScan) << "header segments are malformed";
    EXPECT_EQ(h.baselineFrames, 1) << "expected exactly one baseline (SOF0) frame";
    EXPECT_EQ(h.otherFrames, 0) << "progressive or other non-baseline frame present";
    EXPECT_EQ(h.precision, 8);
    EXPECT_EQ(h.height, kPictureHeight);
    EXPECT_EQ(h.width, kPictureWidth);
    EXPECT_EQ(h.components, 3) << "must be YCbCr, not single-component grayscale";
}

TEST_F(TherapistPicture, DecodesAtFullSizeInColour) {
    ASSERT_FALSE(image_.isNull());
    EXPECT_EQ(image_.size(), QSize(kPictureWidth, kPictureHeight));
    EXPECT_NE(image_.format(), QImage::Format_Grayscale8);
}

TEST_F(TherapistPicture, GroundIsWhiteAboveAndBlackBelow) {
    ASSERT_EQ(image_.size(), QSize(kPictureWidth, kPictureHeight));

    // Mean over rows 0 to 19 across the whole width.
    EXPECT_GT(rowStats(image_, 0, 19).mean, 240.0) << "the top of the ground is not white";

    const RowStats bottom = rowStats(image_, kBlackFromRow, kPictureHeight - 1);
    EXPECT_LT(bottom.mean, 10.0) << "the bottom band is not black";
    // The maximum catches a stray light pixel that a low mean would hide.
    EXPECT_LT(bottom.max, 40) << "a pixel in the bottom band is not near black";
}

TEST_F(TherapistPicture, FadesIntoBlackBetweenTheFigureAndTheBottom) {
    ASSERT_EQ(image_.size(), QSize(kPictureWidth, kPictureHeight));

    // Six-row windows down the band: each must be clearly darker than the one above it.
    const int windows[] = {265, 285, 305, 325, 335};
    // 256 is above any gray level, so the first window only has to fall below 251.
    double above = 256;
    for (const int first : windows) {
        const double mean = rowStats(image_, first, first + 5).mean;
        // Each window must be more than 5 gray levels darker than the previous one; for example, a
        // mean of 180 requires the next one to be below 175.
        EXPECT_LT(mean, above - 5.0) << "rows " << first << ".." << first + 5;
        above = mean;
    }
    // The whole band, from rows 265–270 to rows 335–340, must darken by more than 150 levels.
    EXPECT_GT(rowStats(image_, 265, 270).mean - rowStats(image_, 335, 340).mean, 150.0);
}

TEST_F(TherapistPicture, FigureIsDrawnInTheUpperPart) {
    ASSERT_EQ(image_.size(), QSize(kPictureWidth, kPictureHeight));

    // Dark ink (outlines, hair, clothes, armchair) must cover a fair share of the visible upper
    // part, not nothing and not everything.
    long long dark = 0;
    long long total = 0;
    // Rows 20 to 259 and every column but the rightmost 8: 240 × 568 = 136,320 pixels.
    for (int y = 20; y < 260; ++y) {
        for (int x = 0; x < kPictureWidth - 8; ++x) {
            dark += qGray(image_.pixel(x, y)) < 128 ? 1 : 0;
            ++total;
        }
    }
    // For example, 10,000 dark pixels give about 0.073, which lies inside the allowed range.
    const double share = static_cast<double>(dark) / static_cast<double>(total);
    EXPECT_GT(share, 0.04);
    EXPECT_LT(share, 0.5);
}

// ---- divanel.ico -----------------------------------------------------------------------------

constexpr std::size_t kIconDirSize = 6 + 16;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kPaletteSize = 16 * 4;
// Each row holds 32 pixels at 4 bits, which is 16 bytes, already a multiple of 4.
constexpr std::size_t kXorSize = 32 * 16; // 32 rows of 32 nibbles
// One bit per pixel makes 4 bytes per row, also a multiple of 4, so no row padding.
constexpr std::size_t kAndSize = 32 * 4;  // 32 rows of 32 bits
constexpr std::size_t kIcoSize =
    kIconDirSize + kInfoHeaderSize + kPaletteSize + kXorSize + kAndSize;
// 22 + 40 + 64 + 512 + 128 = 766.
static_assert(kIcoSize == 766);

TEST(WindowsIcon, HoldsOneFourBitThirtyTwoPixelImageWithMask) {
    const Bytes b = readBytes(sourcePath("resources/divanel.ico"));
    // A size mismatch stops the test before the fixed offsets below are read.
    ASSERT_EQ(b.size(), kIcoSize) << "a 32 x 32, 4 bpp icon with an AND mask is 766 bytes";

    struct Field {
        const char* name;
        unsigned actual;
        unsigned expected;
    };
    // ICONDIR is 6 bytes, its single entry takes bytes 6–21, and the bitmap header starts at 22.
    // So "colours used", the header's ninth field, sits at 22 + 32 = 54. The header height is
    // doubled because it covers the XOR image and the AND mask together.
    const Field fields[] = {
        {"ICONDIR reserved", le16(b, 0), 0},
        {"ICONDIR type", le16(b, 2), 1},
        {"ICONDIR count", le16(b, 4), 1},
        {"entry width", b[6], 32},
        {"entry height", b[7], 32},
        {"entry colour count", b[8], 16},
        {"entry reserved", b[9], 0},
        {"entry planes", le16(b, 10), 1},
        {"entry bit count", le16(b, 12), 4},
        {"entry bytes in resource", le32(b, 14), kIcoSize - kIconDirSize},
        {"entry image offset", le32(b, 18), kIconDirSize},
        {"header size", le32(b, 22), kInfoHeaderSize},
        {"header width", le32(b, 26), 32},
        {"header height (XOR + AND)", le32(b, 30), 64},
        {"header planes", le16(b, 34), 1},
        {"header bit count", le16(b, 36), 4},
        {"header compression", le32(b, 38), 0},
        {"header image size", le32(b, 42), kXorSize + kAndSize},
        {"header colours used", le32(b, 54), 16},
    };
    // Each field is reported by name, so one run shows every mismatch.
    for (const Field& f : fields) {
        EXPECT_EQ(f.actual, f.expected) << f.name;
    }
}

TEST(WindowsIcon, LoadsWithTransparentCorners) {
    const QImage icon = loadImage(sourcePath("resources/divanel.ico"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    // Transparent corners and an opaque centre are only possible when the AND mask is applied,
    // which shows up as an alpha channel.
    ASSERT_TRUE(icon.hasAlphaChannel()) << "the AND mask was not applied";
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(31, 31)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(16, 16)), 255);
}

// ---- hicolor PNGs ----------------------------------------------------------------------------

class ThemeIcon : public ::testing::TestWithParam<int> {};

// The parameter gives both the folder name (for example 48x48) and the expected pixel size.
TEST_P(ThemeIcon, LoadsAtItsSizeWithAlpha) {
    const int n = GetParam();
    const std::string name = std::to_string(n) + "x" + std::to_string(n);
    const QImage icon =
        loadImage(sourcePath("resources/icons/hicolor/" + name + "/apps/divanel.png"));
    ASSERT_FALSE(icon.isNull()) << name << " is missing or unreadable";
    EXPECT_EQ(icon.size(), QSize(n, n));
    ASSERT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "corner of the rounded tile";
    // For 16 the centre checked is (8, 8); for 256 it is (128, 128).
    EXPECT_EQ(qAlpha(icon.pixel(n / 2, n / 2)), 255) << "centre of the tile";
}

// Test names come out as px16 … px256, one for each theme folder.
INSTANTIATE_TEST_SUITE_P(Sizes, ThemeIcon, ::testing::Values(16, 32, 48, 64, 128, 256),
                         [](const ::testing::TestParamInfo<int>& size) {
                             return "px" + std::to_string(size.param);
                         });

} // namespace

int main(int argc, char** argv) {
    // Set before the application object exists, so Qt picks the offscreen platform and needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created before RUN_ALL_TESTS, so all image loading in the tests runs with a Qt application
    // object in place.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
