// JPEG sequences: the reader gives what the decoder gives; through
// zembra-render, as a user runs it, each kind renders as its decoded values
// do from PNG, and damaged or hostile files end with one line before they
// take memory.

#include "ZR_DemoSource.h"
#include "ZR_FramePattern.h"
#include "ZR_ImageSequenceSource.h"
#include "ZR_ImageTestFile.h"
#include "ZR_JpegReader.h"
#include "ZR_RenderProgramRun.h"

#include <TS_GifDecoder.h>
#include <TS_TestFiles.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The options go to both the JPEG and the PNG render, so that the two GIF files stay comparable.
struct JpegKindCase {
    ZR_TestJpegKind kind;
    std::vector<std::string> options;
};

void PrintTo(const JpegKindCase &c, std::ostream *os) { *os << c.kind.caseName; }

// WithParamInterface adds only the parameter. TestWithParam would bring in testing::Test a second
// time, beside the one RenderProgram already has.
class RenderProgramJpegKind : public RenderProgram,
                              public testing::WithParamInterface<JpegKindCase> {};

// The demo's first frames as JPEG files, and the values those files decode
// to written as 8-bit PNG files, must render to the same GIF: the decoding
// is lossy, but the reader must give what the decoder gives, as display
// values, as the PNG reader does.
TEST_P(RenderProgramJpegKind, GivesTheSameGifAsItsDecodedValuesInPng)
{
    const ZR_TestJpegKind &kind = GetParam().kind;
    const ZR_TestImageKind png{"", ZR_TestImageKind::Png, kind.channels, 8};
    const ZR_DemoSource demo;
    std::string message;
    for (int frame = 1; frame <= 3; ++frame) {
        ZR_Plane colour;
        ASSERT_TRUE(demo.plane(frame, "C", colour, message)) << message;
        const uint32_t w = uint32_t(colour.width()), h = uint32_t(colour.height());
        std::vector<uint8_t> levels;
        // Rows are taken from the top, as files store them, while the plane counts from the
        // bottom. A grey kind runs c from 1 to 1 and so takes green alone; a colour kind takes all
        // three. A component of 0.5 gives 127.5 and rounds to 128; the cast to a byte would wrap
        // values outside 0 to 1.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (int c = kind.channels == 1 ? 1 : 0; c < (kind.channels == 1 ? 2 : 3); ++c)
                    levels.push_back(uint8_t(
                        std::lround(255.0f * colour.component(int32_t(x), int32_t(h - 1 - y), c))));
        // %04d writes the four digits that $F4 in the source pattern looks for: frame 1 is
        // kind.0001.jpg.
        char name[32];
        std::snprintf(name, sizeof name, "kind.%04d.jpg", frame);
        ZR_writeTestJpeg(folder.file(name), kind, w, h, levels);
        const std::vector<uint8_t> decoded = ZR_decodeTestJpeg(folder.file(name));
        ASSERT_EQ(decoded.size(), levels.size());
        // If the file came back unchanged, the PNG would hold the original levels, and the
        // comparison could not tell decoded values from the ones put in.
        EXPECT_NE(decoded, levels) << "the test needs a lossy file";
        std::snprintf(name, sizeof name, "kind.%04d.png", frame);
        // The image writer takes stored values, so the decoded bytes are only widened to float,
        // not divided by 255.
        ZR_writeTestImage(folder.file(name), png, w, h,
                          std::vector<float>(decoded.begin(), decoded.end()));
    }

    // clang-format off
    std::vector<std::string> fromJpeg = {"--frames", "1", "3", "--source",
                                         folder.file("kind.$F4.jpg"), "-o",
                                         // clang-format on
                                         folder.file("jpeg.gif")};
    // clang-format off
    std::vector<std::string> fromPng = {"--frames", "1", "3", "--source",
                                        folder.file("kind.$F4.png"), "-o",
                                        // clang-format on
                                        folder.file("png.gif")};
    for (const std::string &option : GetParam().options)
        for (auto *arguments : {&fromJpeg, &fromPng})
            arguments->push_back(option);
    for (const auto *arguments : {&fromJpeg, &fromPng}) {
        const ProgramRun r = run(*arguments);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
    }
    std::vector<uint8_t> jpegGif, pngGif;
    ASSERT_TRUE(readFileBytes(folder.file("jpeg.gif"), jpegGif));
    ASSERT_TRUE(readFileBytes(folder.file("png.gif"), pngGif));
    // The GIF files are compared byte for byte; on failure the two sizes are reported instead of
    // the contents.
    EXPECT_TRUE(jpegGif == pngGif)
        << "have " << jpegGif.size() << " bytes, want " << pngGif.size() << " as from PNG";
    // Two equally broken files would also compare equal, so one of them is decoded and must hold
    // the three frames asked for.
    TS_GifFile file;
    std::string why;
    ASSERT_TRUE(decodeGifFile(folder.file("jpeg.gif"), file, why)) << why;
    EXPECT_EQ(file.frames.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RenderProgramJpegKind,
    testing::Values(JpegKindCase{{"Grey", 1}, {}}, JpegKindCase{{"Colour444", 3}, {}},
                    JpegKindCase{{"Colour420", 3, true}, {"--dither"}},
                    JpegKindCase{{"Colour420Progressive", 3, true, true}, {}},
                    JpegKindCase{{"GreyProgressive", 1, false, true}, {"--scale", "3"}}),
    [](const testing::TestParamInfo<JpegKindCase> &info) { return info.param.kind.caseName; });

// Pixels of noise, which compress little: 64 x 48 unless said otherwise.
std::vector<uint8_t> noise(int channels, uint32_t width = 64, uint32_t height = 48)
{
    std::vector<uint8_t> samples(size_t(width) * height * size_t(channels));
    // The seed is fixed, so each run gets the same samples and writes the same picture.
    uint32_t state = 12345;
    for (uint8_t &sample : samples) {
        // The unsigned product wraps modulo 2^32, which is the modulus the generator relies on.
        // The sample is the top byte, because the low bits of such a generator repeat after very
        // few steps: the lowest merely alternates.
        state = state * 1103515245u + 12345u;
        sample = uint8_t(state >> 24);
    }
    return samples;
}

class JpegSequenceSourceKind : public testing::TestWithParam<ZR_TestJpegKind> {};

// Each sample of the plane is the decoder's own value over 255, grey in all
// three components, and the values are display values.
TEST_P(JpegSequenceSourceKind, GivesTheDecodedSamples)
{
    // Reads the file through the source directly, without the renderer, so that a wrong sample is
    // reported with its pixel and component.
    const ZR_TestJpegKind &kind = GetParam();
    const ZR_TestFolder folder;
    // Neither side a whole number of 8 x 8 blocks, let alone of 16 x 16.
    const uint32_t width = 37, height = 21;
    // noise must be given the picture's size here; its default of 64 x 48 would hand over rows of
    // the wrong length.
    ZR_writeTestJpeg(folder.file("f.0007.jpg"), kind, width, height,
                     noise(kind.channels, width, height));
    const std::vector<uint8_t> decoded = ZR_decodeTestJpeg(folder.file("f.0007.jpg"));
    ASSERT_EQ(decoded.size(), size_t(width) * height * size_t(kind.channels));

    ZR_FramePattern pattern;
    std::string message;
    ASSERT_TRUE(ZR_FramePattern::parse(folder.file("f.$F4.jpg"), pattern, message));
    const ZR_ImageSequenceSource source(pattern, ZR_readJpegFile);
    ZR_Plane image;
    ASSERT_TRUE(source.plane(7, "C", image, message)) << message;
    ASSERT_EQ(image.width(), int32_t(width));
    ASSERT_EQ(image.height(), int32_t(height));
    ASSERT_EQ(image.components(), 3);
    // JPEG samples are display values and must not be marked as scene-linear.
    EXPECT_FALSE(image.sceneLinear());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // In a colour file, component 2 of pixel (2, 1) is decoded[(1 * 37 + 2) * 3 + 2],
                // element 119. In a grey file all three components of that pixel come from element
                // 39.
                const size_t at = (size_t(y) * width + x) * size_t(kind.channels) +
                                  size_t(kind.channels == 1 ? 0 : c);
                const float want = float(decoded[at]) / 255.0f;
                // The decoder's row 0 is the top one and belongs to plane row 20.
                const float have = image.component(int32_t(x), int32_t(height - 1 - y), c);
                ASSERT_EQ(have, want) << "pixel (" << x << ", " << y << ") from the top, "
                                      << "component " << c;
            }
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegSequenceSourceKind,
                         testing::Values(ZR_TestJpegKind{"Grey", 1},
                                         ZR_TestJpegKind{"Colour444", 3},
                                         ZR_TestJpegKind{"Colour420", 3, true},
                                         ZR_TestJpegKind{"Colour420Progressive", 3, true, true},
                                         ZR_TestJpegKind{"GreyProgressive", 1, false, true}),
                         [](const testing::TestParamInfo<ZR_TestJpegKind> &info) {
                             return info.param.caseName;
                         });

void writeNoise(const ZR_TestFolder &folder, const std::string &name, const ZR_TestJpegKind &kind)
{
    // The size written here has to match the defaults of noise, 64 x 48.
    ZR_writeTestJpeg(folder.file(name), kind, 64, 48, noise(kind.channels));
}

// The file cut to two thirds of its bytes, inside its coded data.
void cutShort(const ZR_TestFolder &folder, const ZR_TestJpegKind &kind)
{
    writeNoise(folder, "cut.jpg", kind);
    // Noise compresses little, so coded data makes up most of the file and the cut falls in it
    // rather than in the headers. The product is formed before the division: 3000 bytes leave
    // 2000.
    std::filesystem::resize_file(folder.file("cut.jpg"),
                                 std::filesystem::file_size(folder.file("cut.jpg")) * 2 / 3);
}

// Where the first segment with the marker starts, among those before the
// coded data: 0xff, the marker, a two-byte length that counts itself.
size_t segmentOf(const std::string &bytes, uint8_t marker)
{
    // The walk starts after the two-byte start-of-image marker. Each step adds 2 for the marker
    // and then the length: length bytes 0x00 0x43 mean 67, so the next segment is 69 bytes on. The
    // bound keeps both length bytes inside the string, and the casts keep bytes above 0x7f from
    // turning negative. Coded data has no such lengths, so the marker must come before it.
    for (size_t at = 2; at + 4 <= bytes.size();
         at += 2 + size_t(uint8_t(bytes[at + 2])) * 256 + uint8_t(bytes[at + 3]))
        if (uint8_t(bytes[at + 1]) == marker)
            return at;
    // A function that returns a value cannot use the fatal assertions, so the failure is recorded
    // and 0 returned.
    ADD_FAILURE() << "no marker " << int(marker);
    return 0;
}

// A small file whose frame header claims width x height, followed by zeros
// up to fileBytes.
void claimSize(const ZR_TestFolder &folder, const ZR_TestJpegKind &kind, uint16_t width,
               uint16_t height, uint64_t fileBytes)
{
    const std::string path = folder.file("huge.jpg");
    // The start is a genuine 8 x 8 file of one even tone, 64 samples per channel; only its claimed
    // size is altered, so the other headers remain valid.
    ZR_writeTestJpeg(path, kind, 8, 8, std::vector<uint8_t>(size_t(64 * kind.channels), 128));
    std::string bytes = contents(path);
    // A progressive file has its frame header under marker 0xc2, a baseline one under 0xc0.
    const size_t frame = segmentOf(bytes, kind.progressive ? 0xc2 : 0xc0);
    // After the marker, the two length bytes and one byte of sample precision, the height starts
    // at offset 5 and the width at offset 7, high byte first. 30000 is stored as 0x75 0x30. Both
    // fields have 16 bits, so 65535 is the largest claim.
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height & 0xff);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width & 0xff);
    // The resize below may only add bytes; a smaller target would cut into the file instead of
    // padding it.
    ASSERT_LT(bytes.size(), fileBytes);
    // The padding brings the file to exactly fileBytes, which the expected messages can then
    // quote, as in "its 1024 bytes".
    bytes.resize(size_t(fileBytes), '\0');
    ZR_writeBytes(path, bytes);
}

// A progressive grey file whose first scan claims AC coefficients 1 to 5,
// which may come only after the DC scan.
void acScanFirst(const ZR_TestFolder &folder)
{
    const std::string path = folder.file("ac.jpg");
    ZR_writeTestJpeg(path, {"", 1, false, true}, 64, 48, noise(1));
    std::string bytes = contents(path);
    // For a scan of one component, offset 4 holds the component count, 5 and 6 the component's
    // entry, and 7 and 8 the first and last coefficient. Each further component would push these
    // on by two bytes, which is why the file has to be grey.
    const size_t scan = segmentOf(bytes, 0xda);
    bytes[scan + 7] = 1;
    bytes[scan + 8] = 5;
    ZR_writeBytes(path, bytes);
}

// The list ends with --source, so what a case adds must begin with the path of its file.
const std::vector<std::string> oneFrame = {"--frames",       "1",       "1", "-o",
                                           "FOLDER/out.gif", "--source"};

// Each case gives its name, the function that prepares the folder, the arguments, the exit code
// and the message. A frame that cannot be rendered ends with 1; a file kind that is not supported
// ends with 2, whether or not such a file exists.
INSTANTIATE_TEST_SUITE_P(
    Jpeg, RenderProgramRefusal,
    testing::Values(
        Refusal{"TruncatedBaseline",
                [](const ZR_TestFolder &f) {
                    cutShort(f, {"", 3, true});
                },
                with(oneFrame, {"FOLDER/cut.jpg"}), 1,
                "frame 1, \"FOLDER/cut.jpg\": cannot read the file: Premature end of JPEG "
                "file"},
        Refusal{"TruncatedProgressive",
                [](const ZR_TestFolder &f) {
                    cutShort(f, {"", 3, true, true});
                },
                with(oneFrame, {"FOLDER/cut.jpg"}), 1,
                "frame 1, \"FOLDER/cut.jpg\": cannot read the file: Premature end of JPEG "
                "file"},
        Refusal{"NotAJpeg",
                [](const ZR_TestFolder &f) { ZR_writeBytes(f.file("text.jpg"), "not a jpeg\n"); },
                with(oneFrame, {"FOLDER/text.jpg"}), 1,
                "frame 1, \"FOLDER/text.jpg\": cannot read the file: Not a JPEG file: starts "
                "with 0x6e 0x6f"},
        Refusal{"Empty", [](const ZR_TestFolder &f) { ZR_writeBytes(f.file("empty.jpg"), ""); },
                with(oneFrame, {"FOLDER/empty.jpg"}), 1,
                "frame 1, \"FOLDER/empty.jpg\": cannot read the file: Empty input file"},
        Refusal{"Cmyk",
                [](const ZR_TestFolder &f) {
                    // Four channels make the CMYK file that the reader must turn down.
                    writeNoise(f, "cmyk.jpg", {"", 4});
                },
                with(oneFrame, {"FOLDER/cmyk.jpg"}), 1,
                "frame 1, \"FOLDER/cmyk.jpg\": CMYK colour; only grey and colour (YCbCr or "
                "RGB) JPEG files can be rendered"},
        Refusal{"Arithmetic",
                [](const ZR_TestFolder &f) {
                    // The fifth field selects arithmetic coding; the picture is otherwise an
                    // ordinary colour one.
                    writeNoise(f, "arith.jpg", {"", 3, false, false, true});
                },
                with(oneFrame, {"FOLDER/arith.jpg"}), 1,
                "frame 1, \"FOLDER/arith.jpg\": arithmetic-coded JPEG; only Huffman-coded "
                "JPEG files can be rendered"},
        Refusal{"TooManyScans",
                [](const ZR_TestFolder &f) {
                    // noise(1) gives 3072 samples, of which an 8 x 8 grey picture needs 64. The
                    // picture can be tiny because the refusal depends on the number of scans, not
                    // on the size.
                    ZR_writeTestJpeg(f.file("scans.jpg"), {"", 1, false, false, false, true}, 8, 8,
                                     noise(1));
                },
                with(oneFrame, {"FOLDER/scans.jpg"}), 1,
                "frame 1, \"FOLDER/scans.jpg\": cannot read the file: more than 500 scans"},
        Refusal{"FirstScanWithoutDc", acScanFirst, with(oneFrame, {"FOLDER/ac.jpg"}), 1,
                "frame 1, \"FOLDER/ac.jpg\": cannot read the file: the first scan has no DC "
                "coefficients"},
        Refusal{"NoAlphaPlane",
                [](const ZR_TestFolder &f) {
                    // The file itself is good: JPEG holds no alpha, so asking for plane "A" is
                    // what fails, and "C" is the one plane listed.
                    writeNoise(f, "rgb.jpg", {"", 3});
                },
                with(oneFrame, {"FOLDER/rgb.jpg", "--plane", "A"}), 1,
                "frame 1, \"FOLDER/rgb.jpg\": no plane \"A\" (planes: \"C\")"},
        // 2.7 GB of samples claimed by 1 KB.
        Refusal{"SizeTheFileCannotHold",
                [](const ZR_TestFolder &f) {
                    // 30000 * 30000 * 3 gives the 2700000000 bytes in the message. A plane of this
                    // size, at 12 bytes a pixel, would also exceed what a frame may take, so the
                    // case fixes that the file's size is checked first.
                    claimSize(f, {"", 3, true}, 30000, 30000, 1024);
                },
                with(oneFrame, {"FOLDER/huge.jpg"}), 1,
                "frame 1, \"FOLDER/huge.jpg\": the file claims 2700000000 bytes of pixels, "
                "more than its 1024 bytes can hold"},
        // 1 MB can hold 20000 x 20000 grey samples; the plane of their
        // floats, 4.8 GB, cannot be had.
        Refusal{"FrameLargerThanAFrameMayTake",
                [](const ZR_TestFolder &f) {
                    // The 400000000 claimed samples are 400 for each byte of the file, which is
                    // still accepted as possible, so the refusal comes from the memory limit. The
                    // plane takes 20000 * 20000 * 12 = 4800000000 of the bytes named.
                    claimSize(f, {"", 1}, 20000, 20000, 1000000);
                },
                with(oneFrame, {"FOLDER/huge.jpg"}), 1,
                "frame 1, \"FOLDER/huge.jpg\": reading the frame takes 4800260000 bytes, more "
                "than the 2147483648 a frame may take"},
        Refusal{"PictureLargerThanAGifFrame",
                [](const ZR_TestFolder &f) {
                    // 65500 * 65500 * 4 is 17161000000, above the 4294967295 a frame holds. The
                    // file is also far too short for its claim, so the expected message fixes that
                    // the frame's limit is checked before the file's size.
                    claimSize(f, {"", 1}, 65500, 65500, 1024);
                },
                with(oneFrame, {"FOLDER/huge.jpg"}), 1,
                "frame 1, \"FOLDER/huge.jpg\": the picture is 65500 x 65500 pixels, a frame "
                "of 17161000000 bytes; a frame holds at most 4294967295 bytes"},
        Refusal{"UnsupportedKind",
                [](const ZR_TestFolder &f) { ZR_writeBytes(f.file("scan.0001.dpx"), "SDPX"); },
                {"--source", "FOLDER/scan.$F4.dpx", "-o", "FOLDER/out.gif"},
                2,
                "unsupported file kind .dpx: zembra-render reads OpenEXR, PNG, TIFF and JPEG"},
        Refusal{"UnsupportedKindWithoutFiles",
                nothing,
                {"--source", "FOLDER/scan.####.Cin", "-o", "FOLDER/out.gif"},
                2,
                "unsupported file kind .Cin: zembra-render reads OpenEXR, PNG, TIFF and JPEG"}),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.caseName; });

}  // namespace
