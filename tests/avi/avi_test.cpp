// AVI capture of the software canvas: the file's layout byte for byte, and a standard decoder's view of it.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DIB32.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, and the
// size assertions after it then fail.
std::vector<unsigned char> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Assembles a little-endian 32-bit value, as every AVI header field is stored. The top byte is
// cast before its shift of 24 because a byte of 0x80 or more, promoted to int, would overflow a
// signed shift.
std::uint32_t U32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Four bytes read as text, for the chunk and list identifiers.
std::string Tag(const std::vector<unsigned char>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

class Avi : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes running at the same time from sharing
    // or deleting each other's files.
    dir_ = fs::temp_directory_path() / ("avi_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // Removes the folder with every capture written into it, so no test sees another's files.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(Avi, TwoFramesOf320x240HaveTheDocumentedLayout) {
  DIB32 canvas;
  ASSERT_EQ(canvas.Create(320, 240), 1);
  canvas.Clear(0x00112233);
  // The first pixel of the file is row 239, because the stored rows run bottom-up.
  canvas.SetPixel(0, 239, 0x00AABBCC);  // bottom-left: the first pixel written
  const std::string name = (dir_ / "two.avi").string();
  ASSERT_EQ(canvas.BeginAVI(name.c_str()), 1);
  ASSERT_EQ(canvas.AddAVIFrame(), 1);
  canvas.Clear(0x00445566);
  ASSERT_EQ(canvas.AddAVIFrame(), 1);
  ASSERT_EQ(canvas.EndAVI(), 1);

  auto b = ReadAll(name);
  // One frame's data: 320 × 240 pixels × 3 bytes = 230400. A 320-pixel row is 960 bytes, a
  // multiple of 4, so the rows carry no padding.
  const std::uint32_t F = 230400;
  // 224 bytes before the first frame chunk, plus two chunks of 8 + 230400 bytes, plus an 8-byte
  // idx1 header and two 16-byte entries: 224 + 460816 + 40 = 461080.
  ASSERT_EQ(b.size(), 461080u);
  EXPECT_EQ(Tag(b, 0), "RIFF");
  // The RIFF size counts everything after its own 8-byte header: 461080 − 8.
  EXPECT_EQ(U32(b, 4), 461072u);
  EXPECT_EQ(Tag(b, 8), "AVI ");
  EXPECT_EQ(Tag(b, 12), "LIST");
  // The header list runs from offset 20 up to the movi list at 212, which is 192 bytes.
  EXPECT_EQ(U32(b, 16), 192u);
  EXPECT_EQ(Tag(b, 24), "avih");
  // Microseconds per frame for 30 frames a second; the maximum byte rate after it is 230400 × 30.
  EXPECT_EQ(U32(b, 32), 33333u);
  EXPECT_EQ(U32(b, 36), 6912000u);
  EXPECT_EQ(U32(b, 44), 0x810u);
  EXPECT_EQ(U32(b, 48), 2u);  // total frames
  EXPECT_EQ(U32(b, 56), 1u);
  EXPECT_EQ(U32(b, 60), F);
  EXPECT_EQ(U32(b, 64), 320u);
  EXPECT_EQ(U32(b, 68), 240u);
  EXPECT_EQ(Tag(b, 100), "strh");
  EXPECT_EQ(Tag(b, 108), "vids");
  EXPECT_EQ(Tag(b, 112), "DIB ");
  // The stream's rate field; the decoder test below reads the same 30 frames a second back.
  EXPECT_EQ(U32(b, 132), 30u);
  EXPECT_EQ(U32(b, 140), 2u);  // length
  EXPECT_EQ(U32(b, 148), 0xFFFFFFFFu);
  // The frame rectangle's right and bottom are 16-bit fields, so only two bytes are joined.
  EXPECT_EQ(b[160] | b[161] << 8, 320);
  EXPECT_EQ(b[162] | b[163] << 8, 240);
  EXPECT_EQ(Tag(b, 164), "strf");
  EXPECT_EQ(U32(b, 176), 320u);
  EXPECT_EQ(U32(b, 180), 240u);
  // The bit count field of the bitmap header: 24 bits, three bytes a pixel.
  EXPECT_EQ(b[186] | b[187] << 8, 24);
  EXPECT_EQ(U32(b, 192), F);
  EXPECT_EQ(U32(b, 196), 3780u);
  EXPECT_EQ(Tag(b, 212), "LIST");
  // 4 bytes for "movi" plus the two chunks of 8 + 230400 bytes.
  EXPECT_EQ(U32(b, 216), 460820u);
  EXPECT_EQ(Tag(b, 220), "movi");
  EXPECT_EQ(Tag(b, 224), "00db");
  EXPECT_EQ(U32(b, 228), F);
  // Rows bottom-up, pixels as blue, green, red.
  EXPECT_EQ(b[232], 0xCC);
  EXPECT_EQ(b[233], 0xBB);
  EXPECT_EQ(b[234], 0xAA);
  // The second pixel keeps the cleared colour 0x00112233, likewise stored blue first.
  EXPECT_EQ(b[235], 0x33);
  EXPECT_EQ(b[236], 0x22);
  EXPECT_EQ(b[237], 0x11);
  // The second chunk follows the first chunk's 8-byte header and 230400 data bytes.
  const size_t second = 224 + F + 8;
  EXPECT_EQ(Tag(b, second), "00db");
  // The second frame was cleared to 0x00445566, so its first byte is the blue component.
  EXPECT_EQ(b[second + 8], 0x66);
  const size_t idx = 224 + 2 * (F + 8);
  EXPECT_EQ(Tag(b, idx), "idx1");
  EXPECT_EQ(U32(b, idx + 4), 32u);
  EXPECT_EQ(Tag(b, idx + 8), "00db");
  // Each index entry has a tag, flags, an offset and a size. Offsets are counted from the "movi"
  // tag at 220: the first chunk at 224 gives 4.
  EXPECT_EQ(U32(b, idx + 12), 16u);
  EXPECT_EQ(U32(b, idx + 16), 4u);
  EXPECT_EQ(U32(b, idx + 20), F);
  // The second entry's offset: 224 + 230408 − 220 = 230412.
  EXPECT_EQ(U32(b, idx + 32), 230412u);
}

TEST_F(Avi, CallsWithoutACaptureAndAMissingFolder) {
  DIB32 canvas;
  ASSERT_EQ(canvas.Create(64, 32), 1);
  // Ending when no capture is running is not an error and returns 1.
  EXPECT_EQ(canvas.EndAVI(), 1);
  EXPECT_EQ(canvas.AddAVIFrame(), -1);
  const std::string missing = (dir_ / "no" / "such" / "x.avi").string();
  EXPECT_EQ(canvas.BeginAVI(missing.c_str()), -1);
  EXPECT_EQ(canvas.AddAVIFrame(), -1);  // no capture runs after the failure
  // A failed begin leaves no file behind.
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(Avi, AnUnendedCaptureKeepsItsPlaceholdersAndANewOneFinishesTheOld) {
  DIB32 canvas;
  ASSERT_EQ(canvas.Create(8, 4), 1);
  const std::string first = (dir_ / "first.avi").string();
  const std::string second = (dir_ / "second.avi").string();
  ASSERT_EQ(canvas.BeginAVI(first.c_str()), 1);
  ASSERT_EQ(canvas.AddAVIFrame(), 1);
  // Beginning a new capture while one runs finishes the first file before the second is opened.
  ASSERT_EQ(canvas.BeginAVI(second.c_str()), 1);  // finishes the first
  ASSERT_EQ(canvas.AddAVIFrame(), 1);
  auto a = ReadAll(first);
  ASSERT_GE(a.size(), 224u);
  EXPECT_EQ(U32(a, 48), 1u);  // filled in: one frame
  EXPECT_NE(Tag(a, 4), "    ");
  // The movi list size for one 8 × 4 frame: 96 data bytes + an 8-byte chunk header + the 4-byte
  // "movi" tag.
  EXPECT_EQ(U32(a, 216), (8u * 4 * 3 + 8) + 4);
  EXPECT_EQ(canvas.EndAVI(), 1);

  // A program that ends without ending its capture leaves the placeholders in the file.
  const std::string unended = (dir_ / "unended.avi").string();
  // The capture runs in a child process so that its exit does not end the test. std::exit does not
  // unwind the stack, so the child's canvas is never destroyed and EndAVI never runs.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DIB32 c;
    c.Create(8, 4);
    c.BeginAVI(unended.c_str());
    c.AddAVIFrame();
    std::exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  auto b = ReadAll(unended);
  // Only the header, one chunk header and 96 bytes of data are written; no idx1 index follows.
  ASSERT_EQ(b.size(), 224u + 8 + 8 * 4 * 3);
  EXPECT_EQ(Tag(b, 4), "    ");
  EXPECT_EQ(Tag(b, 216), "----");
  // The frame count in the main header is already 1, while the stream header's length at 140 is
  // still 0.
  EXPECT_EQ(U32(b, 48), 1u);
  EXPECT_EQ(U32(b, 140), 0u);
  // The parent's canvas has no capture running at this point.
  EXPECT_EQ(canvas.EndAVI(), 1);
}

TEST_F(Avi, AStandardDecoderReadsTheFramesWritten) {
  DIB32 canvas;
  ASSERT_EQ(canvas.Create(64, 48), 1);
  const std::string name = (dir_ / "decode.avi").string();
  ASSERT_EQ(canvas.BeginAVI(name.c_str()), 1);
  const std::uint32_t colours[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  for (std::uint32_t c : colours) {
    canvas.Clear(c);
    ASSERT_EQ(canvas.AddAVIFrame(), 1);
  }
  ASSERT_EQ(canvas.EndAVI(), 1);

  AVFormatContext* fmt = nullptr;
  ASSERT_EQ(avformat_open_input(&fmt, name.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
  ASSERT_EQ(fmt->nb_streams, 1u);
  AVCodecParameters* par = fmt->streams[0]->codecpar;
  EXPECT_EQ(par->codec_type, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(par->width, 64);
  EXPECT_EQ(par->height, 48);
  // Compares the rate as num == 30 × den, so the fraction is checked without a floating-point
  // division.
  EXPECT_EQ(fmt->streams[0]->avg_frame_rate.num * 1, 30 * fmt->streams[0]->avg_frame_rate.den);
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  ASSERT_NE(codec, nullptr);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ASSERT_GE(avcodec_parameters_to_context(ctx, par), 0);
  ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int decoded = 0;
  // Drains every frame the decoder has ready. The frames are numbered in the order they come out,
  // which must match the order of the colours that were written.
  auto take = [&]() {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      ASSERT_LT(decoded, 3);
      // BGR24: the first pixel of the first row shown (the top row) holds the frame's colour.
      const unsigned char* p = frame->data[0];
      std::uint32_t c = colours[decoded];
      EXPECT_EQ(p[0], c & 0xFF);
      EXPECT_EQ(p[1], (c >> 8) & 0xFF);
      EXPECT_EQ(p[2], (c >> 16) & 0xFF);
      ++decoded;
    }
  };
  while (av_read_frame(fmt, pkt) == 0) {
    ASSERT_EQ(avcodec_send_packet(ctx, pkt), 0);
    av_packet_unref(pkt);
    take();
  }
  // A null packet flushes the decoder; the frames it still holds are taken after it.
  avcodec_send_packet(ctx, nullptr);
  take();
  EXPECT_EQ(decoded, 3);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
}

}  // namespace
