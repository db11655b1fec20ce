// The software canvas: geometry, fills, pixel access, keyed copies with clipping, blends, bitmap save and load.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "DIB32.h"
#include "file_faults.h"

namespace {

// Reads the whole file; a file that cannot be opened gives an empty vector, so a size check
// against it fails plainly instead of throwing.
std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Appends the low `bytes` bytes of v, lowest first, as the bitmap format stores them; Put(b, 54,
// 4) appends 54, 0, 0, 0.
void Put(std::vector<unsigned char>& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A bitmap file of the given depth, bottom-up rows, with a palette for 8 bits.
std::vector<unsigned char> MakeBmp(int w, int h, int bpp, const std::vector<std::uint32_t>& topDownPixels) {
    // Rows are padded to a multiple of four bytes; for w = 3 at 24 bits, (72 + 31) / 32 = 3 words,
    // so 12 bytes: 9 of pixels and 3 of padding.
    const int rowBytes = ((w * bpp + 31) / 32) * 4;
    // The 1024-byte palette sits between the 54-byte headers and the pixels, so at 8 bits the
    // pixel data starts at 1078.
    const int palette = bpp == 8 ? 256 * 4 : 0;
    std::vector<unsigned char> b;
    b.push_back('B');
    b.push_back('M');
    // The file size field: for 3 x 2 at 24 bits, 54 + 0 + 12 * 2 = 78.
    Put(b, 54 + palette + rowBytes * h, 4);
    Put(b, 0, 4);
    Put(b, 54 + palette, 4);
    // The info header is 40 bytes, and the positive height written two fields below is what marks
    // the rows as stored bottom-up.
    Put(b, 40, 4);
    Put(b, w, 4);
    Put(b, h, 4);
    Put(b, 1, 2);
    Put(b, bpp, 2);
    // Compression 0, then the image size, then four zero fields: the two resolutions and the two
    // colour counts, which bring the headers to 54 bytes.
    Put(b, 0, 4);
    Put(b, rowBytes * h, 4);
    for (int i = 0; i < 4; ++i) Put(b, 0, 4);
    if (bpp == 8) {
        // Palette entry i is the i-th pixel value given (B, G, R, 0); pixels store indices.
        for (int i = 0; i < 256; ++i) Put(b, i < static_cast<int>(topDownPixels.size()) ? topDownPixels[i] & 0xFFFFFF : 0, 4);
    }
    // The last row goes first because the header's height is positive; topDownPixels is still
    // indexed y * w + x from the top.
    for (int y = h - 1; y >= 0; --y) {
        std::size_t start = b.size();
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = topDownPixels[y * w + x];
            // The index y * w + x names the palette entry filled from the same pixel above, so
            // this only holds while w * h stays within 256.
            if (bpp == 8) b.push_back(static_cast<unsigned char>(y * w + x));
            if (bpp == 24) Put(b, p & 0xFFFFFF, 3);
            if (bpp == 32) Put(b, p & 0xFFFFFF, 4);
        }
        while (static_cast<int>(b.size() - start) < rowBytes) b.push_back(0);
    }
    return b;
}

// Overwrites any earlier file of that name, so the same fixture name can be reused in a loop.
void WriteBytes(const std::string& path, const std::vector<unsigned char>& b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Each case runs in a fresh temporary folder with a "work" folder inside as the working folder, so
// the parent folder belongs to the test too.
class CanvasFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/talvik-canvas-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_ = cwd;
        // The working folder is a child of dir_ so the load test can plant a file one level up and
        // see it found there.
        ASSERT_EQ(mkdir((dir_ + "/work").c_str(), 0755), 0);
        ASSERT_EQ(chdir((dir_ + "/work").c_str()), 0);
    }
    void TearDown() override {
        (void)chdir(old_.c_str());
        std::error_code ec;
        // The error_code form keeps a failed cleanup from throwing out of TearDown.
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_, old_;
};

// Before Create, reads give 0xFFFFFFFF and FillRect gives 0; after it, the pitch is 640 * 4 =
// 2560, the image 2560 * 480 = 1228800 bytes, and the clip covers the whole canvas.
TEST(Canvas, Geometry) {
    DIB32 c;
    EXPECT_EQ(c.GetType(), 32);
    EXPECT_FALSE(c.IsCreated());
    EXPECT_EQ(c.GetPixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(c.FillRect(0, 0, 1, 1, 5), 0u);
    ASSERT_EQ(c.Create(640, 480), 1);
    EXPECT_EQ(c.GetWidth(), 640);
    EXPECT_EQ(c.GetHeight(), 480);
    EXPECT_EQ(c.GetPitch(), 2560);
    EXPECT_EQ(c.GetImageSize(), 1228800);
    EXPECT_EQ(c.GetClip().left, 0);
    EXPECT_EQ(c.GetClip().top, 0);
    EXPECT_EQ(c.GetClip().right, 640);
    EXPECT_EQ(c.GetClip().bottom, 480);
    EXPECT_NE(c.GetDC(), nullptr);
    // Sizes that cannot make a canvas.
    for (auto wh : {std::pair{0, 10}, std::pair{10, -1}, std::pair{100000, 100000}}) {
        DIB32 bad;
        // Zero width, negative height and a 100000-square size each give -1 and leave the canvas
        // uncreated.
        EXPECT_EQ(bad.Create(wh.first, wh.second), -1);
        EXPECT_FALSE(bad.IsCreated());
    }
}

TEST(Canvas, PixelsAndFills) {
    DIB32 c;
    ASSERT_EQ(c.Create(20, 30), 1);
    EXPECT_EQ(c.GetPixel(20, 0), 0xFFFFFFFFu);
    EXPECT_EQ(c.GetPixel(-1, 0), 0xFFFFFFFFu);
    c.SetPixel(3, 2, 0x00123456);
    EXPECT_EQ(c.GetPixel(3, 2), 0x00123456u);
    c.SetPixel(20, 2, 1);   // outside: nothing
    // Corners may come in either order and are clipped to 20 x 30: {10,10,0,0} fills 10 x 10 =
    // 100, {-5,-5,3,3} fills 3 x 3 = 9, a zero width fills 0, and {15,25,40,40} fills 5 x 5 = 25,
    // so right and bottom are exclusive.
    struct Case {
        int x1, y1, x2, y2;
        int filled;
    } cases[] = {{10, 10, 0, 0, 100}, {-5, -5, 3, 3, 9}, {5, 5, 5, 20, 0}, {15, 25, 40, 40, 25}};
    for (const Case& k : cases) {
        c.Clear(0);
        // FillRect returns the colour even when nothing is filled, as in the zero-width case.
        EXPECT_EQ(c.FillRect(k.x1, k.y1, k.x2, k.y2, 0xABCDEF), 0xABCDEFu);
        int n = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 20; ++x) n += c.GetPixel(x, y) == 0xABCDEFu;
        EXPECT_EQ(n, k.filled) << k.x1 << "," << k.y1 << "," << k.x2 << "," << k.y2;
    }
    EXPECT_EQ(c.Clear(0x11223344), 0x11223344u);
    EXPECT_EQ(c.GetPixel(19, 29), 0x11223344u);
}

TEST(Canvas, PixelRoutines) {
    DIB32 c;
    // On an uncreated canvas, the selectors 4 and -1 give 0 while 2 is given back.
    EXPECT_EQ(c.SetPixelRoutine(4, 0), 0);
    EXPECT_EQ(c.SetPixelRoutine(-1, 0), 0);
    EXPECT_EQ(c.SetPixelRoutine(2, 0), 2);
}

// Modes x percentages on one pixel pair, computed byte by byte.
TEST(Canvas, BlendModesAndPercentages) {
    // The table agrees with mode 0 as a plain copy, 1 as a mix, 2 as a clamped add and 3 as a
    // clamped subtract, with 50 percent weighing 128 of 256.
    struct Case {
        int mode, percent;
        std::uint32_t src, dst, expect;
    } cases[] = {
        {0, 50, 0x11223344, 0xFFFFFFFF, 0x11223344},
        {1, 50, 0xFFFFFFFF, 0x00000000, 0x7F7F7F7F},
        {1, 0, 0xFFFFFFFF, 0x10203040, 0x10203040},
        {1, 100, 0xFFFFFFFF, 0x10203040, 0xFFFFFFFF},
        {1, 25, 0x00000000, 0xC8C8C8C8, 0x96969696},   // 200 x 192 >> 8 = 150
        {2, 50, 0x40404040, 0x10F0F000, 0x30FFFF20},
        {2, 100, 0x80808080, 0x90909090, 0xFFFFFFFF},
        {2, 0, 0xFFFFFFFF, 0x12345678, 0x12345678},
        {3, 50, 0x40404040, 0x30101000, 0x10000000},
        {3, 100, 0x10203040, 0xFFFFFFFF, 0xEFDFCFBF},
        {1, 250, 0xFFFFFFFF, 0x00000000, 0xFFFFFFFF},   // beyond 100: the full source
        {1, -20, 0xFFFFFFFF, 0x00000000, 0x00000000},   // below 0: none of it
        {4, 50, 0xFFFFFFFF, 0x01020304, 0x01020304},    // no such mode: nothing drawn
    };
    // Fresh 2 x 2 canvases for each case, so no earlier blend carries over; the key 0xFFFFFFFF
    // means no key, as in the copy test below.
    for (const Case& k : cases) {
        DIB32 src, dst;
        ASSERT_EQ(src.Create(2, 2), 1);
        ASSERT_EQ(dst.Create(2, 2), 1);
        src.Clear(k.src);
        dst.Clear(k.dst);
        // Mode 2 at 50: 0x40 * 128 >> 8 = 0x20 is added to each destination byte, so 0x10 becomes
        // 0x30 and 0xF0 clamps to 0xFF.
        dst.BltBlend(0, 0, 2, 2, &src, 0, 0, 0xFFFFFFFFu, k.mode, k.percent);
        EXPECT_EQ(dst.GetPixel(1, 1), k.expect) << "mode " << k.mode << " percent " << k.percent;
    }
}

// Keyed copies: skipped key pixels and every clipping edge, against a copy made pixel by pixel.
TEST(Canvas, KeyedCopiesWithClipping) {
    // Pixels where (x + y) % 3 == 0 hold the key colour 0; the others are distinct, e.g. (1, 0)
    // gives 0x00020001.
    DIB32 src;
    ASSERT_EQ(src.Create(8, 6), 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) src.SetPixel(x, y, (x + y) % 3 == 0 ? 0u : 0x00010000u * (x + 1) + (y + 1));
    // Cases cover negative and overhanging destination offsets, negative and late source offsets,
    // zero and negative sizes, and a destination start past the right edge.
    struct Case {
        int dx, dy, w, h, sx, sy;
    } cases[] = {
        {0, 0, 8, 6, 0, 0},  {-3, 0, 8, 6, 0, 0}, {5, 2, 8, 6, 0, 0},  {0, -2, 8, 6, 0, 0}, {1, 1, 8, 6, -2, -1},
        {0, 0, 8, 6, 4, 3},  {2, 2, 3, 2, 6, 5},  {0, 0, 0, 5, 0, 0},  {0, 0, 5, -1, 0, 0}, {9, 0, 3, 3, 0, 0},
    };
    for (const Case& k : cases) {
        DIB32 dst, blend;
        // The 7 x 5 destination is smaller than the 8 x 6 source, so even the full copy at (0, 0)
        // clips on the right and bottom.
        ASSERT_EQ(dst.Create(7, 5), 1);
        ASSERT_EQ(blend.Create(7, 5), 1);
        dst.Clear(0xEEEEEEEE);
        blend.Clear(0xEEEEEEEE);
        // A keyed Blt with key 0 and BltBlend in mode 0 at 100 must give the same pixels.
        dst.Blt(k.dx, k.dy, k.w, k.h, &src, k.sx, k.sy, 0);
        blend.BltBlend(k.dx, k.dy, k.w, k.h, &src, k.sx, k.sy, 0, 0, 100);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                // Where the source pixel lands after clipping: the same offset from (dx, dy) as from (sx, sy).
                const int i = x - k.dx, j = y - k.dy;
                // For {1,1,8,6,-2,-1}, destination (4, 2) maps to source (1, 0), which is
                // 0x00020001, while destination (1, 1) maps to (-2, -1) and keeps the background.
                const int sx = k.sx + i, sy = k.sy + j;
                std::uint32_t want = 0xEEEEEEEE;
                if (i >= 0 && j >= 0 && i < k.w && j < k.h && sx >= 0 && sy >= 0 && sx < 8 && sy < 6) {
                    const std::uint32_t s = src.GetPixel(sx, sy);
                    if (s != 0) want = s;
                }
                EXPECT_EQ(dst.GetPixel(x, y), want) << k.dx << "," << k.dy << "," << k.sx << "," << k.sy << " at " << x << "," << y;
                EXPECT_EQ(blend.GetPixel(x, y), want);
            }
    }
}

// With no key, zeros are copied too, and the 4 x 4 copy at (1, 1) clips its last row and column.
TEST(Canvas, CopyWithoutKeyAndTypeRule) {
    DIB32 src, dst;
    ASSERT_EQ(src.Create(4, 4), 1);
    ASSERT_EQ(dst.Create(4, 4), 1);
    src.Clear(0);
    src.SetPixel(0, 0, 0x00ABCDEF);
    dst.Clear(0x00111111);
    dst.Blt(1, 1, 4, 4, &src, 0, 0, 0xFFFFFFFFu);   // no key: every pixel, zeros included
    EXPECT_EQ(dst.GetPixel(1, 1), 0x00ABCDEFu);
    EXPECT_EQ(dst.GetPixel(2, 2), 0u);
    EXPECT_EQ(dst.GetPixel(0, 0), 0x00111111u);
    // A null source and an uncreated source both leave the destination as it was.
    dst.Blt(0, 0, 4, 4, nullptr, 0, 0, 0xFFFFFFFFu);
    DIB32 empty;
    dst.Blt(0, 0, 4, 4, &empty, 0, 0, 0);
    EXPECT_EQ(dst.GetPixel(0, 0), 0x00111111u);
}

// The expected bytes are 14 + 40 + 16 = 70 bytes of headers and masks, then 16 bytes of pixels, 86
// in all; the top byte 0xAA is written as it stands.
TEST_F(CanvasFiles, SaveTwoByTwoByteForByte) {
    DIB32 c;
    ASSERT_EQ(c.Create(2, 2), 1);
    c.SetPixel(0, 0, 0x00010203);
    c.SetPixel(1, 0, 0x00040506);
    c.SetPixel(0, 1, 0xAA0A0B0C);
    c.SetPixel(1, 1, 0x000D0E0F);
    ASSERT_EQ(c.SaveBMP("shot.bmp"), 1);
    const std::vector<unsigned char> b = ReadBytes("shot.bmp");
    const unsigned char expect[86] = {
        'B', 'M', 86, 0, 0, 0, 0, 0, 0, 0, 70, 0, 0, 0,        // file header
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0,       // size, width, height (positive), planes, bits
        3, 0, 0, 0, 16, 0, 0, 0,                                // bit fields, image size
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         // resolution and colour counts
        0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, // masks and the zero
        0x0C, 0x0B, 0x0A, 0xAA, 0x0F, 0x0E, 0x0D, 0,            // lower row first
        0x03, 0x02, 0x01, 0, 0x06, 0x05, 0x04, 0};
    ASSERT_EQ(b.size(), 86u);
    EXPECT_EQ(std::memcmp(b.data(), expect, 86), 0);
    // The height in the canvas's own block stays negative (top-down) after the save: saving twice is the same.
    ASSERT_EQ(c.SaveBMP("again.bmp"), 1);
    EXPECT_EQ(ReadBytes("again.bmp"), b);
    // An uncreated canvas gives -1 and no file is made.
    DIB32 none;
    EXPECT_EQ(none.SaveBMP("none.bmp"), -1);
    EXPECT_EQ(access("none.bmp", F_OK), -1);
}

// A bitmap that cannot be written gives 1 as a written one does, and one line on the terminal with
// the file's full path and the reason.
TEST_F(CanvasFiles, ASaveThatCannotBeWrittenIsSaidOnTheTerminal) {
    using namespace filefaults;
    DIB32 c;
    ASSERT_EQ(c.Create(2, 2), 1);
    // A plain file named a-file, so "a-file\\x.bmp" meets a file where a folder should be.
    std::ofstream("a-file") << "x";
    // The expected lines name the full path under the working folder, with the backslash of the
    // given name turned into a slash.
    const std::string here = dir_ + "/work/";
    // glibc's short program name starts every terminal line.
    const std::string said = std::string(program_invocation_short_name) + ": cannot write the bitmap ";
    struct Case {
        const char* what;
        const char* name;
        std::function<int(DIB32&)> save;  // in a child, the result is its exit status
        std::string line;                 // what the terminal gets after "<program>: ...bitmap "
    } cases[] = {
        {"its folder missing", "missing-folder\\x.bmp", nullptr, here + "missing-folder/x.bmp: No such file or directory"},
        {"a file where its folder should be", "a-file\\x.bmp", nullptr, here + "a-file/x.bmp: Not a directory"},
        {"a file-size limit below the file's 86 bytes", "big.bmp",
         [](DIB32& canvas) {
             pf::FailWritesPastFileSizeLimit();
             struct rlimit rl{40, 40};
             // 99 is not 1, so a limit that cannot be set shows as a failure rather than a pass.
             if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
             return canvas.SaveBMP("big.bmp");
         },
         here + "big.bmp: File too large"},
        {"a read-only folder", "shot.bmp",
         [](DIB32& canvas) { return MakeWorkingFolderReadOnly() ? canvas.SaveBMP("shot.bmp") : kNoReadOnlyFolder; },
         here + "shot.bmp: Read-only file system"},
        {"written", "shot.bmp", nullptr, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::string err;
        int result;
        if (k.save) {
            // Per the field's comment, the result is the child's exit status, so the size limit
            // and the read-only folder stay out of the test process.
            result = RunChildCapturingStderr([&] { return k.save(c); }, &err);
            // The read-only folder could not be made here; the case is noted and skipped instead
            // of failing.
            if (result == kNoReadOnlyFolder) {
                std::printf("%s: no mount namespace here, not tried\n", k.what);
                continue;
            }
        } else {
            testing::internal::CaptureStderr();
            result = c.SaveBMP(k.name);
            err = testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(err, k.line.empty() ? std::string() : said + k.line + "\n");
    }
    // The last case, "written", leaves the full 86-byte file in the working folder.
    EXPECT_EQ(ReadBytes("shot.bmp").size(), 86u);
}

// The same six pixels are written at 8, 24 and 32 bits as 3 x 2 bitmaps, and only the low 24 bits
// are compared.
TEST_F(CanvasFiles, LoadFixtures) {
    const std::vector<std::uint32_t> px = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456, 0x00ABCDEF, 0x00000000};
    for (int bpp : {8, 24, 32}) {
        SCOPED_TRACE(bpp);
        WriteBytes("fix.bmp", MakeBmp(3, 2, bpp, px));
        DIB32 c;
        ASSERT_EQ(c.LoadBMP("fix.bmp"), 1);
        ASSERT_EQ(c.GetWidth(), 3);
        ASSERT_EQ(c.GetHeight(), 2);
        // Pixel i lands at (i % 3, i / 3), the top-down order MakeBmp was given, so the bottom-up
        // rows come out right side up.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(c.GetPixel(i % 3, i / 3) & 0xFFFFFF, px[i]) << i;
    }
    // Round trip through the canvas's own file.
    DIB32 c;
    // fix.bmp holds the 32-bit fixture, the last one written in the loop.
    ASSERT_EQ(c.LoadBMP("fix.bmp"), 1);
    // The canvas's own bit-field format must load back with the same pixels.
    ASSERT_EQ(c.SaveBMP("round.bmp"), 1);
    DIB32 d;
    ASSERT_EQ(d.LoadBMP("round.bmp"), 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d.GetPixel(i % 3, i / 3) & 0xFFFFFF, px[i]);
}

TEST_F(CanvasFiles, LoadRetriesParentFolderAndRefusesBadFiles) {
    const std::vector<std::uint32_t> px = {0x00102030};
    // Written into dir_, the parent of the working folder, not the working folder itself.
    WriteBytes(dir_ + "/up.bmp", MakeBmp(1, 1, 24, px));
    DIB32 c;
    EXPECT_EQ(c.LoadBMP("up.bmp"), 1);   // found as ..\up.bmp
    EXPECT_EQ(c.GetPixel(0, 0) & 0xFFFFFF, 0x102030u);
    // A missing file, an empty name and a null name each give -1.
    EXPECT_EQ(c.LoadBMP("nowhere.bmp"), -1);
    EXPECT_EQ(c.LoadBMP(""), -1);
    EXPECT_EQ(c.LoadBMP(nullptr), -1);

    std::vector<unsigned char> good = MakeBmp(2, 2, 24, {1, 2, 3, 4});
    // For 2 x 2 at 24 bits each row is 8 bytes, so the file is 70 bytes; 60 keeps the headers but
    // only part of the pixels.
    std::vector<unsigned char> truncated(good.begin(), good.begin() + 60);
    std::vector<unsigned char> notBmp = good;
    notBmp[0] = 'X';
    std::vector<unsigned char> huge = good;   // a header claiming 100000 x 100000 pixels
    huge[18] = 0xA0, huge[19] = 0x86, huge[20] = 0x01, huge[22] = 0xA0, huge[23] = 0x86, huge[24] = 0x01;
    std::vector<unsigned char> depth = good;
    // Byte 28 is the low byte of the bit count, so the header claims 7 bits per pixel.
    depth[28] = 7;
    for (auto& bad : {truncated, notBmp, huge, depth, std::vector<unsigned char>{'B', 'M'}}) {
        WriteBytes("bad.bmp", bad);
        DIB32 d;
        EXPECT_EQ(d.LoadBMP("bad.bmp"), -1);
        // A refused file leaves the canvas uncreated.
        EXPECT_FALSE(d.IsCreated());
    }
}

}  // namespace
