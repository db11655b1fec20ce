// The game's static objects go after main in the reverse order of their building, whatever the order
// of the link: the two exception guards first, then the heads of the model and sound caches, the
// materials of the ranking, the play scene and the ending, the input mapper, and last the main window.
// A child process marks each object with something its destructor reaches (a texture handle for a
// material, a node after a cache head, a binding node of the input mapper) and ends through exit().
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "GameStatics.h"
#include "pf_vk.h"
#include "pf_window.h"
#include "sr_TextureBase.h"

namespace {

int g_out = -1;  // the child's pipe to the test; -1 in the test's own process
pf::HWND g_window = nullptr;
void* g_windowVtable = nullptr;
sr_List* g_modelFollower = nullptr;
sr_List* g_soundFollower = nullptr;

void Say(const std::string& text) {
  if (g_out < 0) return;
  const std::string line = text + "\n";
  if (write(g_out, line.data(), line.size()) < 0) _exit(3);
}

// The main window holds its hot keys until its destructor: a second registration of one fails.
std::string Window() {
  if (!pf::RegisterHotKey(g_window, 0, pf::MOD_ALT, pf::VK_TAB)) return "window=live";
  pf::UnregisterHotKey(g_window, 0);
  return "window=gone";
}

// What is still alive while a material goes. A cache head's destructor unlinks it from the node after it.
std::string State() {
  std::string s = "guards=" + std::to_string(sr_Exception::LiveCount());
  s += g_modelFollower->GetPrev() ? " model-cache=live" : " model-cache=gone";
  s += g_soundFollower->GetPrev() ? " sound-cache=live" : " sound-cache=gone";
  s += g_Input.GetBinding(9) ? " input=live " : " input=gone ";
  return s + Window();
}

// A material gives its texture handle back in its destructor.
class MarkTexture : public sr_TextureBase {
 public:
  explicit MarkTexture(const char* name) : name_(name) {}
  int Release() override {
    Say(std::string("material ") + name_ + " " + State());
    return 1;
  }

 private:
  const char* name_;
};

// The input mapper frees its binding lists in its destructor.
class MarkBinding : public sr_List {
 public:
  ~MarkBinding() override { Say("input " + Window()); }
};

// Raw storage: these marks are never destroyed themselves, so they outlive every static object.
alignas(MarkTexture) unsigned char g_textures[6][sizeof(MarkTexture)];
alignas(sr_List) unsigned char g_followers[2][sizeof(sr_List)];

void Mark(sr_Material& material, int index, const char* name) {
  ASSERT_EQ(material.SetTexture("mark.bmp"), 1);
  material.Texture = new (g_textures[index]) MarkTexture(name);
}

// Registered before any static object is built, so it runs after the last of them is destroyed.
void AtTheEnd() {
  void* vtable;
  std::memcpy(&vtable, static_cast<void*>(&g_MainWindow), sizeof vtable);
  Say(vtable == g_windowVtable ? "end window=live" : "end window=gone");
}
__attribute__((constructor(101))) void RegisterTheEnd() { std::atexit(AtTheEnd); }

void ChildMarksAndExits() {
  g_window = g_MainWindow.GetHandle();
  std::memcpy(&g_windowVtable, static_cast<void*>(&g_MainWindow), sizeof g_windowVtable);
  Mark(g_BandMaterial, 0, "band");
  Mark(g_CreditMaterial, 1, "credit");
  Mark(g_ScreenshotMaterial, 2, "screenshot");
  Mark(g_ReplayBoardMaterial, 3, "replay-board");
  Mark(g_GlyphMaterial, 4, "glyph");
  Mark(g_OverlayMaterial, 5, "overlay");
  g_modelFollower = new (g_followers[0]) sr_List();
  g_soundFollower = new (g_followers[1]) sr_List();
  g_ModelCache.Append(g_modelFollower);
  g_SoundCache.Append(g_soundFollower);
  g_Input.Bind(9, 'Q');
  g_Input.GetBinding(9)->Append(new MarkBinding);
  Say("main " + State());
  std::exit(0);
}

TEST(GameStatics, GoAfterMainInTheReverseOrderOfTheirBuilding) {
  ASSERT_NE(g_MainWindow.GetHandle(), nullptr) << "the main window is built before main";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    g_out = fds[1];
    ChildMarksAndExits();
  }
  close(fds[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const char* const alive = "guards=2 model-cache=live sound-cache=live input=live window=live";
  const char* const after = " guards=0 model-cache=gone sound-cache=gone input=live window=live\n";
  const std::string expected = std::string("main ") + alive + "\n" +
                               "material overlay" + after + "material glyph" + after + "material replay-board" + after +
                               "material screenshot" + after + "material credit" + after + "material band" + after +
                               "input window=live\n"
                               "end window=gone\n";
  EXPECT_EQ(got, expected);
}

}  // namespace
