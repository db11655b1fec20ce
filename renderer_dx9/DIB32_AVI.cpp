#include "DIB32.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "sr_DIB.h"
#include "sr_File.h"

// One capture at a time for the whole plug-in: frames appended through any canvas go into the file
// begun through any canvas, 24-bit device-independent bitmaps at 30 frames per second.
namespace {

struct Capture {
  sr_FileWriter* writer = nullptr;
  int frames = 0;
  std::int32_t totalFramesPos = 0;  // the main header's total-frames field
  std::int32_t lengthPos = 0;       // the stream header's length field
  std::int32_t moviePos = 0;        // where the movie list's "LIST" starts
  std::uint32_t frameSize = 0;      // of the canvas that began the capture
};

Capture g_capture;

void Tag(sr_File& f, const char* four) { f.Transfer(const_cast<char*>(four), 4); }

void U32(sr_File& f, std::uint32_t v) {
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  f.Transfer(b, 4);
}

void U16(sr_File& f, std::uint16_t v) {
  unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  f.Transfer(b, 2);
}

std::uint32_t FrameSize(sr_DIB* canvas) {
  // A 32-bit canvas is recorded at 24 bits. The Direct3D renderer reports a type above 32 that is no
  // bit depth; its software canvas holds the same 32-bit pixels, so it is recorded the same way.
  int bits = canvas->GetType() >= 32 ? 24 : canvas->GetType();
  return static_cast<std::uint32_t>(canvas->GetWidth()) * static_cast<std::uint32_t>(canvas->GetHeight()) *
         static_cast<std::uint32_t>(bits) / 8u;
}

}  // namespace

static int AviCaptureEnd();

static int AviCaptureBegin(sr_DIB* canvas, const char* fileName) {
  if (!canvas || canvas->GetType() < 32) return -1;
  AviCaptureEnd();
  auto* writer = new (std::nothrow) sr_FileWriter(fileName);
  if (!writer) return -1;
  if (!writer->IsValid()) {
    delete writer;
    return -1;
  }
  sr_FileWriter& f = *writer;
  const std::uint32_t w = static_cast<std::uint32_t>(canvas->GetWidth());
  const std::uint32_t h = static_cast<std::uint32_t>(canvas->GetHeight());
  const std::uint32_t frame = FrameSize(canvas);

  f.Transfer(const_cast<char*>("RIFF    AVI "), 12);
  Tag(f, "LIST");
  U32(f, 192);
  Tag(f, "hdrl");
  // Main header.
  const std::int32_t mainHeader = f.Tell();
  Tag(f, "avih");
  U32(f, 56);
  U32(f, 33333);
  U32(f, frame * 30);
  U32(f, 0);
  U32(f, 0x810);
  g_capture.totalFramesPos = mainHeader + 24;
  U32(f, 1);
  U32(f, 0);
  U32(f, 1);
  U32(f, frame);
  U32(f, w);
  U32(f, h);
  for (int i = 0; i < 4; ++i) U32(f, 0);
  // Stream list: one video stream of device-independent bitmaps.
  Tag(f, "LIST");
  U32(f, 116);
  Tag(f, "strl");
  const std::int32_t streamHeader = f.Tell();
  Tag(f, "strh");
  U32(f, 56);
  Tag(f, "vids");
  Tag(f, "DIB ");
  U32(f, 0);
  U16(f, 0);
  U16(f, 0);
  U32(f, 0);
  U32(f, 1);
  U32(f, 30);
  U32(f, 0);
  g_capture.lengthPos = streamHeader + 40;
  U32(f, 0);
  U32(f, frame);
  U32(f, 0xFFFFFFFFu);
  U32(f, 0);
  U16(f, 0);
  U16(f, 0);
  U16(f, static_cast<std::uint16_t>(w));
  U16(f, static_cast<std::uint16_t>(h));
  Tag(f, "strf");
  U32(f, 40);
  U32(f, 40);
  U32(f, w);
  U32(f, h);
  U16(f, 1);
  U16(f, 24);
  U32(f, 0);
  U32(f, frame);
  U32(f, 3780);
  U32(f, 3780);
  U32(f, 0);
  U32(f, 0);
  g_capture.moviePos = f.Tell();
  f.Transfer(const_cast<char*>("LIST----movi"), 12);

  g_capture.writer = writer;
  g_capture.frames = 0;
  g_capture.frameSize = frame;
  return 1;
}

static int AviCaptureAddFrame(sr_DIB* canvas) {
  if (!g_capture.writer || !canvas) return -1;
  sr_FileWriter& f = *g_capture.writer;
  const int w = canvas->GetWidth();
  const int h = canvas->GetHeight();
  const std::uint32_t frame = FrameSize(canvas);
  Tag(f, "00db");
  U32(f, frame);
  std::vector<unsigned char> row;
  if (w > 0) row.resize(static_cast<size_t>(w) * 3);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = canvas->GetPixel(x, y);
      row[static_cast<size_t>(x) * 3 + 0] = static_cast<unsigned char>(p);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<unsigned char>(p >> 8);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<unsigned char>(p >> 16);
    }
    if (!row.empty()) f.Transfer(row.data(), static_cast<std::int32_t>(row.size()));
  }
  ++g_capture.frames;
  return 1;
}

static int AviCaptureEnd() {
  if (!g_capture.writer) return 1;
  sr_FileWriter& f = *g_capture.writer;
  const std::uint32_t n = static_cast<std::uint32_t>(g_capture.frames);
  const std::uint32_t frame = g_capture.frameSize;
  Tag(f, "idx1");
  U32(f, n * 16);
  for (std::uint32_t i = 0; i < n; ++i) {
    Tag(f, "00db");
    U32(f, 16);
    U32(f, i * (frame + 8) + 4);
    U32(f, frame);
  }
  f.Seek(g_capture.moviePos + 4);
  U32(f, (frame + 8) * n + 4);
  f.Seek(g_capture.totalFramesPos);
  U32(f, n);
  f.Seek(g_capture.lengthPos);
  U32(f, n);
  const std::int32_t length = f.GetSize();
  f.Seek(4);
  U32(f, static_cast<std::uint32_t>(length - 8));
  delete g_capture.writer;
  g_capture = Capture{};
  return 1;
}

int DIB32::BeginAVI(const char* fileName) { return AviCaptureBegin(this, fileName); }
int DIB32::AddAVIFrame() { return AviCaptureAddFrame(this); }
int DIB32::EndAVI() { return AviCaptureEnd(); }
