/*
 * Builds the running configuration for the whole program from the settings file: it points the
 * shared input and window at the program globals, sets the display mode and client size, creates
 * the Direct3D 9 canvas with its clear colour, texture scale, camera and light, binds the logical
 * buttons, picks the sound output kinds and chains the first scene. If the canvas cannot be made
 * the constructor stops early with music off and no next scene. The destructor deletes the canvas
 * and then the light, clearing both pointers.
 */
#include "CScene_Begin.h"

#include <new>

#include "CScene_Next.h"
#include "CScene_Play.h"
#include "CSettings.h"
#include "GameStatics.h"
#include "pf_vk.h"
#include "sr_Canvas3D.h"
#include "sr_ErrorLog.h"
#include "sr_Object3D.h"
#include "sr_ObjectDesc.h"
#include "sr_RendererBinding.h"
#include "sr_SoundOut.h"
#include "sr_Vector.h"

namespace {
// Kept at file scope so the destructor can delete the light the constructor made.
sr_Object3D* s_pLight = nullptr;   // the scene light of the run
}  // namespace

CScene_Begin::CScene_Begin(const char* commandLine) {
  CScene::s_pInput = &g_Input;
  CScene::s_pMainWindow = &g_MainWindow;

  CSettings settings;
  settings.Load();
  CScene::s_CaptionDetails = settings.CaptionDetails();

  int mode = settings.ScreenMode();
  g_MainWindow.SetDisplayMode(mode);
  int width = 640, height = 480;
  // Screen modes 2, 3 and 5 use a 320x240 client area; every other mode uses 640x480.
  if (mode == 2 || mode == 3 || mode == 5) {
    width = 320;
    height = 240;
  }
  sr_Scene::SkipLimit = settings.SkipFrames();
  g_MainWindow.SetClientSize(width, height, true);

  CScene::s_pRenderer =
      CreateCanvas3D_DX9(g_MainWindow.GetHandle(), width, height, settings.VSync() != 0 ? 1u : 0u);
  // Returning here sets no next scene, so the root finishes on its first tick.
  if (!CScene::s_pRenderer) {
    WriteErrorLog("CScene_Begin", "Direct3D の初期化に失敗しました。", "ErrorLog.txt");
    CScene::s_MusicKind = 0;
    return;
  }
  sr_Canvas3D* r = CScene::s_pRenderer;
  r->SetClearColor(0);
  static const float kTextureScales[6] = {2.0f, 1.5f, 1.0f, 0.75f, 0.5f, 0.25f};
  int precision = settings.TexturePrecision();
  // A precision index from 0 to 5 selects a scale from 2 down to 0.25, for example 3 gives 0.75;
  // any other value gives 1.
  r->SetTextureScale(precision >= 0 && precision <= 5 ? kTextureScales[precision] : 1.0f);

  sr_Vector position, direction;
  // The camera sits 20 units above the origin and looks straight down.
  position.Set(0.0f, 20.0f, 0.0f);
  direction.Set(0.0f, -20.0f, 0.0f);
  r->SetCamera(&position, &direction, 0.0f);

  sr_LightDesc light;
  light.Position.Set(0.0f, 0.0f, 0.0f);
  light.Direction.Set(1.0f, -2.0f, 1.0f);
  light.Material.SetDiffuse(1.0f, 1.0f, 1.0f);
  light.Material.SetAmbient(0.3f, 0.3f, 0.3f);
  light.Material.SetSpecular(1.0f, 1.0f, 1.0f);
  // The light stays registered in the renderer for the whole run; nothing else holds it, so
  // the root deletes it once the renderer is gone.
  s_pLight = r->CreateObject(&light);

  // Logical buttons: keyboard code first, then the pad codes.
  g_Input.Bind(0, pf::VK_LEFT);
  g_Input.Bind(0, 0xFF02);
  g_Input.Bind(1, pf::VK_RIGHT);
  g_Input.Bind(1, 0xFF01);
  g_Input.Bind(2, pf::VK_UP);
  g_Input.Bind(2, 0xFF04);
  g_Input.Bind(3, pf::VK_DOWN);
  g_Input.Bind(3, 0xFF03);
  g_Input.Bind(4, 'Z');
  // The pad codes for the action buttons come from settings words, while the arrow buttons use
  // fixed pad codes.
  g_Input.Bind(4, settings.Word(CSettings::kPadShot1));
  g_Input.Bind(5, 'X');
  g_Input.Bind(5, settings.Word(CSettings::kPadShot2));
  g_Input.Bind(6, 'C');
  g_Input.Bind(6, settings.Word(CSettings::kBeyond49));
  g_Input.Bind(7, pf::VK_SHIFT);
  g_Input.Bind(7, settings.Word(CSettings::kPadSlow1));
  g_Input.Bind(7, settings.Word(CSettings::kPadSlow2));
  g_Input.Bind(8, pf::VK_ESCAPE);
  g_Input.Bind(8, settings.Word(CSettings::kReserved47));

  // Effect output 0, 1 and 2 select sound types -1, 1 and 3; any other value leaves the default
  // type unchanged.
  switch (settings.EffectOutput()) {
    case 0: SetDefaultSoundOutType(-1); break;
    case 1: SetDefaultSoundOutType(1); break;
    case 2: SetDefaultSoundOutType(3); break;
    default: break;
  }
  CScene::s_MusicKind = settings.MusicOutput();

  // The first scene: the playback of the replay named on the command line, else the title.
  sr_Scene* first = nullptr;
  // A non-empty command line starts replay playback instead of the title. A null scene from a
  // failed allocation leaves no next scene.
  if (commandLine && commandLine[0]) first = new (std::nothrow) CScene_Play(commandLine, 1);
  else first = CreateTitleScene();
  SetNext(first);
}

CScene_Begin::~CScene_Begin() {
  if (CScene::s_pRenderer) {
    delete CScene::s_pRenderer;
    CScene::s_pRenderer = nullptr;
  }
  if (s_pLight) {
    s_pLight->Delete();
    s_pLight = nullptr;
  }
}
