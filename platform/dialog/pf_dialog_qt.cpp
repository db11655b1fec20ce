// Dialog manager on Qt5 Widgets: each control's state is kept in a guarded model that the
// widgets mirror, so control operations work from any thread; widget updates are always made
// on the dialog's thread.
#include "pf_dialog.h"
#include "pf_startfolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace pf::dlg {
namespace {

// Notification code for the high word of WM_COMMAND's wParam, with the control id in the low word.
// Because it is zero, wParam equals the id: (0 << 16) | IDCANCEL is 2.
constexpr WPARAM BN_CLICKED = 0;
// The spin control moves the number of its buddy field within this range.
constexpr int kUpDownMin = 0;
// StepBuddy clamps the stepped value into 0..100. A field showing "100" stays at "100" on Up, and
// one showing "0" stays at "0" on Down.
constexpr int kUpDownMax = 100;

// The model state of one control. Control operations read and write it under g_mutex, and
// SyncWidget copies it into the widget. items and cursel serve drop-down lists, check serves check
// boxes and radio buttons, and text serves the rest. group stays -1 except for radio buttons.
struct Control {
  int id = -1;
  ControlKind kind = ControlKind::Label;
  std::string text;
  std::vector<std::string> items;
  int cursel = -1;
  int check = 0;
  int group = -1;  // radio group number
  int x = 0, y = 0, w = 0, h = 0;
  QWidget* widget = nullptr;
};

class DialogWidget;

// One object per DialogBoxParam call, owned by that call; its address is the HWND. alive turns
// false at DestroyWindow or at the end of the call. baseX and baseY hold defaults until
// BuildWidgets measures the font.
struct DialogObject {
  DLGPROC proc = nullptr;
  DWORD style = 0;
  std::string caption;
  std::vector<Control> controls;
  DialogWidget* widget = nullptr;  // owned by the dialog's thread
  bool alive = true;
  int baseX = 6, baseY = 13;
};

// One lock for every dialog's model and for the set of live dialogs.
std::recursive_mutex g_mutex;
// Holds every dialog between its creation and the end of its DialogBoxParam call. Handles are
// checked against it before use.
std::set<DialogObject*> g_live;

// Written by SetMessageBoxHook and SetDialogShownHook; MessageBox and DialogBoxParam read them on
// each call.
MessageBoxHook g_boxHook = nullptr;
void* g_boxHookUser = nullptr;
DialogShownHook g_shownHook = nullptr;
void* g_shownHookUser = nullptr;

// Modal loops of the calling thread, innermost last, and a quit posted before a loop ran.
thread_local std::vector<QEventLoop*> t_loops;
// Set when PostQuitMessage runs on a thread with no loop yet, for example from WM_INITDIALOG.
// DialogBoxParam then skips its loop and returns t_quitCode.
thread_local bool t_quitPending = false;
thread_local int t_quitCode = 0;

HWND ToHandle(DialogObject* d) { return reinterpret_cast<HWND>(d); }

// Returns the dialog behind a handle while it lives; the caller holds g_mutex.
DialogObject* Lookup(HWND h) {
  auto* d = reinterpret_cast<DialogObject*>(h);
  // The alive check makes a handle dead as soon as DestroyWindow has run, although the object
  // stays in g_live until DialogBoxParam returns.
  if (!d || !g_live.count(d) || !d->alive) return nullptr;
  return d;
}

// Returns the first control with the id, so a duplicate id reaches only the first one. Controls
// with id -1 can never be found.
Control* FindControl(DialogObject* d, int id) {
  for (auto& c : d->controls)
    if (c.id == id && id != -1) return &c;
  return nullptr;
}

// Declared here because CloseAllForTermination dispatches before DialogWidget and Dispatch are
// defined.
void Dispatch(DialogObject* d, UINT msg, WPARAM wp, LPARAM lp);

// ---- termination requests (see CloseDialogsOnTermination) ----
// The handler only notes the request and wakes the dialog thread through a pipe.
std::atomic<bool> g_terminating{false};
// Self-pipe: the signal handler writes to [1], and a QSocketNotifier on the application's thread
// reads [0]. Both ends are non-blocking, so a full pipe never stalls the handler.
int g_termPipe[2] = {-1, -1};
// Dispositions found at installation, kept so OnTerminationSignal can chain to them.
struct sigaction g_prevTerm, g_prevInt;
// MessageBox pushes each box before exec and erases it after, so CloseAllForTermination can reject
// every box still open.
std::vector<QMessageBox*> g_openBoxes;  // the dialog thread's boxes, innermost last

// Does only an atomic store and a pipe write before chaining. errno is saved and restored so the
// interrupted code sees its own value.
void OnTerminationSignal(int sig) {
  int saved = errno;
  g_terminating.store(true);
  char b = 1;
  // The `(void)!` silences the unused-result warning; a failed or short write still leaves
  // g_terminating set.
  if (g_termPipe[1] >= 0) (void)!::write(g_termPipe[1], &b, 1);
  // A handler that was there before (SDL's) still learns of the request.
  const struct sigaction& prev = sig == SIGTERM ? g_prevTerm : g_prevInt;
  // Only plain handlers are chained. Default, ignore and SA_SIGINFO dispositions are not invoked,
  // so SIG_DFL does not end the process here.
  if ((prev.sa_flags & SA_SIGINFO) == 0 && prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN &&
      prev.sa_handler != nullptr)
    prev.sa_handler(sig);
  errno = saved;
}

void CloseAllForTermination() {
  // Rejecting a box makes its exec return. Because g_terminating is already set, MessageBox then
  // reports IDNO or IDOK.
  for (QMessageBox* box : g_openBoxes) box->reject();
  // The dialogs close once control is back in their own loops.
  QTimer::singleShot(0, [] {
    // The set is copied under the lock and dispatched without it. Procedures that destroy or open
    // dialogs therefore do not change the set being walked, and Dispatch skips any dialog already
    // closed by an earlier one.
    std::vector<DialogObject*> live;
    {
      std::lock_guard<std::recursive_mutex> lock(g_mutex);
      live.assign(g_live.begin(), g_live.end());
    }
    for (DialogObject* d : live) Dispatch(d, WM_CLOSE, 0, 0);
  });
}

// Called once, when EnsureApplication creates the application. If pipe2 fails, no handler is
// installed and both signals keep their previous behaviour.
void InstallTerminationHandlers(QApplication* app) {
  if (::pipe2(g_termPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, app);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char buf[64];
    // Drains every pending byte, so several signals in a row give one close. The non-blocking read
    // ends the loop with -1 once the pipe is empty.
    while (::read(g_termPipe[0], buf, sizeof buf) > 0) {
    }
    CloseAllForTermination();
  });
  struct sigaction sa{};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART resumes interrupted system calls elsewhere in the program instead of failing them
  // with EINTR.
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT}) {
    struct sigaction& prev = sig == SIGTERM ? g_prevTerm : g_prevInt;
    // If the current disposition cannot be read, that signal is left untouched.
    if (::sigaction(sig, nullptr, &prev) != 0) continue;
    // A signal the starter chose to ignore (nohup, a background job) stays ignored.
    if ((prev.sa_flags & SA_SIGINFO) == 0 && prev.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

// The Qt platform the display check chose (null: Qt's own choice, or QT_QPA_PLATFORM's).
const char* g_platform = nullptr;

// Reuses an existing QApplication, which also means handlers are installed only for an application
// made here. QApplication keeps argc and argv for its whole life, hence the statics. g_platform
// counts only if DisplayFound ran before the first call, and it is cut to 31 characters.
QApplication* EnsureApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  static char name[] = "dialog";
  static char platformOption[] = "-platform";
  static char platform[32] = {};
  static char* argv[] = {name, nullptr, nullptr, nullptr};
  static int argc = 1;
  if (g_platform != nullptr) {
    std::snprintf(platform, sizeof platform, "%s", g_platform);
    argv[1] = platformOption;
    argv[2] = platform;
    argc = 3;
  }
  static QApplication* app = new QApplication(argc, argv);
  InstallTerminationHandlers(app);
  return app;
}

// The template's face is tried first, then the fixed list; the first family present in the font
// database wins. If none is present, QFont's default family stays.
QFont DialogFont(const char* face, int pointSize) {
  QFont font;
  QStringList candidates;
  if (face && *face) candidates << QString::fromUtf8(face);
  // Stand-ins for the proportional Japanese UI font the dialog was designed with.
  candidates << "WenQuanYi Micro Hei" << "Noto Sans CJK JP" << "IPAPGothic" << "Droid Sans Fallback"
             << "DejaVu Sans";
  const QStringList families = QFontDatabase().families();
  for (const QString& c : candidates) {
    if (families.contains(c, Qt::CaseInsensitive)) {
      font.setFamily(c);
      break;
    }
  }
  // Pixel size as a 96-dpi screen gives it, so the layout is the same on every platform plug-in.
  font.setPixelSize(pointSize > 0 ? (pointSize * 96 + 36) / 72 : 12);
  return font;
}

// A QDialog whose close and Esc requests go to the dialog procedure instead of closing it. detach
// clears d_ before deletion, so events raised while the widget is being deleted reach no
// procedure.
class DialogWidget : public QDialog {
 public:
  explicit DialogWidget(DialogObject* d) : d_(d) {}
  DialogObject* object() const { return d_; }
  void detach() { d_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;  // Esc

 private:
  DialogObject* d_;
};

// The lock covers only the liveness check and the read of proc. The procedure runs unlocked, so
// other threads are not held up while it runs nested boxes.
void Dispatch(DialogObject* d, UINT msg, WPARAM wp, LPARAM lp) {
  DLGPROC proc = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_live.count(d) || !d->alive) return;
    proc = d->proc;
  }
  if (proc) proc(ToHandle(d), msg, wp, lp);
}

void DialogWidget::closeEvent(QCloseEvent* e) {
  // The window stays open; only the procedure decides, typically by DestroyWindow and
  // PostQuitMessage.
  e->ignore();
  if (d_) Dispatch(d_, WM_CLOSE, 0, 0);
}

void DialogWidget::reject() {
  // QDialog::reject is not called, so Esc never hides the dialog by itself. The procedure sees it
  // as a click on IDCANCEL: wParam 2.
  if (d_) Dispatch(d_, WM_COMMAND, (BN_CLICKED << 16) | IDCANCEL, 0);
}

// Copies a control's model state into its widget; dialog thread only, g_mutex held.
void SyncWidget(Control& c) {
  if (!c.widget) return;
  // Blocks the widget's signals, so copying model to widget does not run the handlers that write
  // back and dispatch WM_COMMAND. Without it, BM_SETCHECK on a check box would send a click.
  QSignalBlocker block(c.widget);
  switch (c.kind) {
    case ControlKind::DropDownList: {
      auto* box = static_cast<QComboBox*>(c.widget);
      // The whole list is refilled only when the item count differs. Each CB_INSERTSTRING changes
      // the count.
      if (box->count() != static_cast<int>(c.items.size())) {
        box->clear();
        for (auto& s : c.items) box->addItem(QString::fromStdString(s));
      }
      // A cursel of -1 leaves the box showing no selection.
      box->setCurrentIndex(c.cursel);
      break;
    }
    case ControlKind::EditNumber:
      static_cast<QLineEdit*>(c.widget)->setText(QString::fromStdString(c.text));
      break;
    case ControlKind::CheckBox:
      static_cast<QCheckBox*>(c.widget)->setChecked(c.check != 0);
      break;
    case ControlKind::RadioButton:
      static_cast<QRadioButton*>(c.widget)->setChecked(c.check != 0);
      break;
    case ControlKind::Label:
    case ControlKind::SunkenLabel:
      static_cast<QLabel*>(c.widget)->setText(QString::fromStdString(c.text));
      break;
    case ControlKind::GroupBox:
      static_cast<QGroupBox*>(c.widget)->setTitle(QString::fromStdString(c.text));
      break;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
      static_cast<QPushButton*>(c.widget)->setText(QString::fromStdString(c.text));
      break;
    case ControlKind::UpDown:
      break;
  }
}

// Brings a control's widget up to date: at once on the dialog's thread, else posted there.
void RequestSync(DialogObject* d, int id) {
  // The caller holds g_mutex. On the dialog's thread the sync happens at once. From another thread
  // it is queued to the widget; QPointer and the object check drop it if the widget or dialog is
  // gone by then.
  if (!d->widget) return;
  if (QThread::currentThread() == d->widget->thread()) {
    if (Control* c = FindControl(d, id)) SyncWidget(*c);
    return;
  }
  QPointer<DialogWidget> target(d->widget);
  QMetaObject::invokeMethod(
      d->widget,
      [target, id]() {
        if (!target) return;
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        DialogObject* obj = target->object();
        if (!obj || !g_live.count(obj) || !obj->alive) return;
        if (Control* c = FindControl(obj, id)) SyncWidget(*c);
      },
      Qt::QueuedConnection);
}

// CustomizeWindowHint with only a title hint gives a title bar without a close button. WS_SYSMENU
// adds the system menu and close button, and no other style bit changes the flags.
Qt::WindowFlags FlagsForStyle(DWORD style) {
  Qt::WindowFlags f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (style & WS_SYSMENU) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  return f;
}

// Moves the number in an edit field by delta within the spin range.
void StepBuddy(DialogObject* d, int buddyIndex, int delta) {
  {
    // Called on the dialog's thread. strtol reads "" as 0, so Down on an empty field gives -1,
    // clamped to "0"; "7" with Up gives "8". The procedure receives no message for a step.
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_live.count(d) || !d->alive) return;
    Control& buddy = d->controls[buddyIndex];
    long v = std::strtol(buddy.text.c_str(), nullptr, 10);
    v += delta;
    if (v < kUpDownMin) v = kUpDownMin;
    if (v > kUpDownMax) v = kUpDownMax;
    buddy.text = std::to_string(v);
    SyncWidget(buddy);
  }
}

// Installed on the buddy edit field. Up and Down step the number and are consumed by returning
// true; every other event passes on.
class ArrowKeyFilter : public QObject {
 public:
  ArrowKeyFilter(DialogObject* d, int buddyIndex, QObject* parent)
      : QObject(parent), d_(d), buddy_(buddyIndex) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Up) { StepBuddy(d_, buddy_, +1); return true; }
      if (k->key() == Qt::Key_Down) { StepBuddy(d_, buddy_, -1); return true; }
    }
    return QObject::eventFilter(o, e);
  }

 private:
  DialogObject* d_;
  int buddy_;
};

// Runs on the calling thread with g_mutex held, after the dialog widget exists. Widgets are
// created as children of the dialog widget, so Qt deletes them with it.
void BuildWidgets(DialogObject* d, const DialogTemplate& t) {
  DialogWidget* w = d->widget;
  QFont font = DialogFont(t.fontFace, t.pointSize);
  w->setFont(font);
  QFontMetrics fm(font);
  const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  int avg = fm.horizontalAdvance(letters);
  // Half the average letter advance, rounded. An advance of 312 for the 52 letters gives (12 + 1)
  // / 2 = 6.
  d->baseX = std::max(1, (avg / 26 + 1) / 2);
  d->baseY = std::max(1, fm.height());
  // Dialog units to pixels with rounding: with baseX 6, x = 100 gives 602 / 4 = 150; with baseY
  // 16, y = 12 gives 196 / 8 = 24.
  auto px = [d](int x) { return (x * d->baseX + 2) / 4; };
  auto py = [d](int y) { return (y * d->baseY + 4) / 8; };
  w->setFixedSize(px(t.w), py(t.h));

  // Group boxes first, so the controls drawn inside them stay on top.
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 builds only group boxes and pass 1 everything else; siblings created later stack
    // above earlier ones.
    for (size_t i = 0; i < d->controls.size(); ++i) {
      Control& c = d->controls[i];
      bool isGroup = c.kind == ControlKind::GroupBox;
      if ((pass == 0) != isGroup) continue;
      QWidget* cw = nullptr;
      QString text = QString::fromStdString(c.text);
      switch (c.kind) {
        case ControlKind::DropDownList: {
          auto* box = new QComboBox(w);
          // The template's height includes the dropped-down list; the closed box is one line.
          box->setGeometry(px(c.x), py(c.y), px(c.w), std::min(py(c.h), py(12)));
          // Captures the index, which stays valid because the control vector is complete before
          // building. A user selection updates cursel only; no WM_COMMAND is sent.
          QObject::connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), w, [d, i](int index) {
            std::lock_guard<std::recursive_mutex> lock(g_mutex);
            if (g_live.count(d) && d->alive) d->controls[i].cursel = index;
          });
          cw = box;
          break;
        }
        case ControlKind::EditNumber: {
          auto* e = new QLineEdit(w);
          e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
          // Accepts only digits or an empty field, which is what StepBuddy's strtol then reads.
          e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
          e->setFrame(true);
          // textEdited fires for user edits only, not for setText, so the model is never written
          // back from its own sync.
          QObject::connect(e, &QLineEdit::textEdited, w, [d, i](const QString& s) {
            std::lock_guard<std::recursive_mutex> lock(g_mutex);
            if (g_live.count(d) && d->alive) d->controls[i].text = s.toStdString();
          });
          cw = e;
          break;
        }
        case ControlKind::UpDown: {
          auto* box = new QWidget(w);
          auto* lay = new QVBoxLayout(box);
          lay->setContentsMargins(0, 0, 0, 0);
          lay->setSpacing(0);
          auto* up = new QToolButton(box);
          auto* down = new QToolButton(box);
          up->setArrowType(Qt::UpArrow);
          down->setArrowType(Qt::DownArrow);
          up->setAutoRaise(true);
          down->setAutoRaise(true);
          up->setObjectName("up");
          down->setObjectName("down");
          lay->addWidget(up);
          lay->addWidget(down);
          // The buddy is the control before this one in the template.
          int buddy = static_cast<int>(i) - 1;
          if (buddy >= 0 && d->controls[buddy].kind == ControlKind::EditNumber) {
            QObject::connect(up, &QToolButton::clicked, w, [d, buddy]() { StepBuddy(d, buddy, +1); });
            QObject::connect(down, &QToolButton::clicked, w, [d, buddy]() { StepBuddy(d, buddy, -1); });
            if (d->controls[buddy].widget)
              d->controls[buddy].widget->installEventFilter(new ArrowKeyFilter(d, buddy, d->controls[buddy].widget));
          }
          cw = box;
          break;
        }
        case ControlKind::CheckBox: {
          auto* b = new QCheckBox(text, w);
          // SyncWidget blocks signals, so only user clicks and BM_CLICK reach here. The model is
          // updated under the lock, and the dispatch happens after it is released.
          QObject::connect(b, &QCheckBox::toggled, w, [d, i](bool on) {
            {
              std::lock_guard<std::recursive_mutex> lock(g_mutex);
              if (!g_live.count(d) || !d->alive) return;
              d->controls[i].check = on ? 1 : 0;
            }
            Dispatch(d, WM_COMMAND, (BN_CLICKED << 16) | static_cast<WPARAM>(d->controls[i].id & 0xFFFF), 0);
          });
          cw = b;
          break;
        }
        case ControlKind::RadioButton: {
          auto* b = new QRadioButton(text, w);
          // Qt's own exclusivity works by parent widget, not template order. Grouping is done here
          // instead, by the group number; a click on a checked button that Qt toggles off is set
          // back to checked by the loop below.
          b->setAutoExclusive(false);
          QObject::connect(b, &QRadioButton::clicked, w, [d, i]() {
            {
              std::lock_guard<std::recursive_mutex> lock(g_mutex);
              if (!g_live.count(d) || !d->alive) return;
              for (auto& other : d->controls)
                if (other.kind == ControlKind::RadioButton && other.group == d->controls[i].group) {
                  other.check = (&other == &d->controls[i]) ? 1 : 0;
                  SyncWidget(other);
                }
            }
            Dispatch(d, WM_COMMAND, (BN_CLICKED << 16) | static_cast<WPARAM>(d->controls[i].id & 0xFFFF), 0);
          });
          cw = b;
          break;
        }
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
          auto* b = new QPushButton(text, w);
          // With autoDefault off, focus does not make a button the default. Only the DefPushButton
          // answers Enter.
          b->setAutoDefault(false);
          if (c.kind == ControlKind::DefPushButton) b->setDefault(true);
          QObject::connect(b, &QPushButton::clicked, w, [d, i]() {
            Dispatch(d, WM_COMMAND, (BN_CLICKED << 16) | static_cast<WPARAM>(d->controls[i].id & 0xFFFF), 0);
          });
          cw = b;
          break;
        }
        case ControlKind::GroupBox:
          cw = new QGroupBox(text, w);
          break;
        case ControlKind::Label:
          cw = new QLabel(text, w);
          break;
        case ControlKind::SunkenLabel: {
          auto* l = new QLabel(text, w);
          l->setFrameShape(QFrame::Panel);
          l->setFrameShadow(QFrame::Sunken);
          cw = l;
          break;
        }
      }
      // Drop-down lists were already placed with their one-line height.
      if (c.kind != ControlKind::DropDownList) cw->setGeometry(px(c.x), py(c.y), px(c.w), py(c.h));
      // Names like "ctl1001" let tests find a control's widget by name.
      if (c.id != -1) cw->setObjectName(QString("ctl%1").arg(c.id));
      cw->setFont(font);
      // The stand-in font's Japanese glyphs run wider than the original's: a text that would be
      // cut off gets a smaller size, down to two thirds.
      if (c.kind == ControlKind::Label || c.kind == ControlKind::CheckBox || c.kind == ControlKind::RadioButton) {
        // The indicator box or circle is taken to be one text line high plus 2 pixels.
        const int extra = c.kind == ControlKind::Label ? 0 : fm.height() + 2;  // the box or circle
        QFont fitted = font;
        // With a 12-pixel font, sizes 12 down to 9 are tried (the loop stops above 12 * 2 / 3 =
        // 8). If none fits, 9 remains.
        for (int size = font.pixelSize(); size > font.pixelSize() * 2 / 3; --size) {
          fitted.setPixelSize(size);
          if (QFontMetrics(fitted).horizontalAdvance(text) + extra <= px(c.w)) break;
        }
        cw->setFont(fitted);
      }
      // The widget is stored before SyncWidget so the initial state, such as the items, is copied
      // into it.
      c.widget = cw;
      SyncWidget(c);
    }
  }
}

}  // namespace

// Returns -1 without a procedure; owner is not used, and the dialog is application-modal instead.
// The flow is: build the model, create the widgets, send WM_INITDIALOG, show, run a nested event
// loop until PostQuitMessage, then tear down.
intptr_t DialogBoxParam(const DialogTemplate& t, HWND /*owner*/, DLGPROC proc, LPARAM initParam) {
  if (!proc) return -1;
  EnsureApplication();
  auto obj = std::make_unique<DialogObject>();
  DialogObject* d = obj.get();
  d->proc = proc;
  d->style = t.style;
  d->caption = t.caption ? t.caption : "";
  // Radio buttons that follow each other in the template form one group.
  int group = -1;
  bool prevRadio = false;
  for (int i = 0; i < t.controlCount; ++i) {
    const DialogControl& src = t.controls[i];
    Control c;
    c.id = src.id;
    c.kind = src.kind;
    c.text = src.text ? src.text : "";
    c.x = src.x, c.y = src.y, c.w = src.w, c.h = src.h;
    if (c.kind == ControlKind::RadioButton) {
      if (!prevRadio) ++group;
      c.group = group;
    }
    prevRadio = c.kind == ControlKind::RadioButton;
    d->controls.push_back(std::move(c));
  }
  {
    // The dialog joins g_live before building, so signal handlers connected during building pass
    // their liveness checks. The widget belongs to this thread, which becomes the dialog's thread.
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_live.insert(d);
    d->widget = new DialogWidget(d);
    d->widget->setWindowTitle(QString::fromStdString(d->caption));
    BuildWidgets(d, t);
  }

  // Only a quit posted from this dialog's own WM_INITDIALOG onward counts.
  t_quitPending = false;
  Dispatch(d, WM_INITDIALOG, 0, initParam);
  // After a termination request, a new dialog closes right after its initialization.
  if (g_terminating.load()) Dispatch(d, WM_CLOSE, 0, 0);

  int code = 0;
  bool destroyed;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // The procedure may already have destroyed the dialog during WM_INITDIALOG or WM_CLOSE; it is
    // then never shown.
    destroyed = !d->alive;
    if (!destroyed) {
      // Changing window flags hides a Qt widget, so they are set before show.
      d->widget->setWindowFlags(FlagsForStyle(d->style));
      d->widget->setWindowModality(Qt::ApplicationModal);
    }
  }
  if (!destroyed) {
    d->widget->show();
    if (t.style & DS_CENTER) {
      if (QScreen* s = d->widget->screen()) {
        QRect r = s->availableGeometry();
        d->widget->move(r.center() - d->widget->rect().center());
      }
    }
    if (g_shownHook) g_shownHook(ToHandle(d), g_shownHookUser);
  }
  // A quit already posted skips the loop; otherwise exec returns the code passed to
  // QEventLoop::exit.
  if (t_quitPending) {
    code = t_quitCode;
  } else {
    QEventLoop loop;
    t_loops.push_back(&loop);
    code = loop.exec();
    t_loops.pop_back();
  }
  t_quitPending = false;

  DialogWidget* w;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // The dialog is marked dead and detached under the lock before the widget is deleted outside
    // it. Queued syncs and close events during deletion then do nothing.
    d->alive = false;
    g_live.erase(d);
    w = d->widget;
    d->widget = nullptr;
    if (w) w->detach();
  }
  delete w;
  return code;
}

// Does not end the modal loop; the procedure still calls PostQuitMessage. The widget is only
// hidden here and is deleted when DialogBoxParam returns.
BOOL DestroyWindow(HWND h) {
  DialogObject* d;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    d = Lookup(h);
    if (!d) return 0;
  }
  // The procedure gets WM_DESTROY while the dialog still answers, then the dialog is gone.
  Dispatch(d, WM_DESTROY, 0, 0);
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  d->alive = false;
  if (d->widget) d->widget->hide();
  return 1;
}

// Ends only the innermost loop of the calling thread, so an outer dialog keeps running until its
// own quit.
void PostQuitMessage(int code) {
  if (!t_loops.empty()) {
    t_loops.back()->exit(code);
  } else {
    t_quitPending = true;
    t_quitCode = code;
  }
}

LONG GetWindowLong(HWND h, int index) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  DialogObject* d = Lookup(h);
  if (!d || index != GWL_STYLE) return 0;
  return static_cast<LONG>(d->style);
}

// Only GWL_STYLE is stored. The new flags are applied only to a visible dialog from its own
// thread, and show is called again because setting flags hides the widget; from another thread
// only the stored style changes.
LONG SetWindowLong(HWND h, int index, LONG value) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  DialogObject* d = Lookup(h);
  if (!d || index != GWL_STYLE) return 0;
  LONG old = static_cast<LONG>(d->style);
  d->style = static_cast<DWORD>(value);
  if (d->widget && d->widget->isVisible() && QThread::currentThread() == d->widget->thread()) {
    d->widget->setWindowFlags(FlagsForStyle(d->style));
    d->widget->show();
  }
  return old;
}

// Every message is handled under g_mutex. An unknown message, handle or id returns 0.
LRESULT SendDlgItemMessage(HWND h, int id, UINT msg, WPARAM wp, LPARAM lp) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  DialogObject* d = Lookup(h);
  if (!d) return 0;
  Control* c = FindControl(d, id);
  if (!c) return 0;
  switch (msg) {
    case CB_INSERTSTRING: {
      if (c->kind != ControlKind::DropDownList || !lp) return CB_ERR;
      const char* s = reinterpret_cast<const char*>(lp);
      auto index = static_cast<intptr_t>(wp);
      // An out-of-range index appends, and the index actually used is returned: wParam (WPARAM)-1
      // on three items inserts at 3 and returns 3.
      if (index < 0 || index > static_cast<intptr_t>(c->items.size())) index = static_cast<intptr_t>(c->items.size());
      c->items.insert(c->items.begin() + index, s);
      RequestSync(d, id);
      return index;
    }
    case CB_GETCOUNT:
      return c->kind == ControlKind::DropDownList ? static_cast<LRESULT>(c->items.size()) : CB_ERR;
    case CB_SETCURSEL: {
      if (c->kind != ControlKind::DropDownList) return CB_ERR;
      // The cast through int turns (WPARAM)-1 into -1, which clears the selection and returns
      // CB_ERR.
      auto index = static_cast<intptr_t>(static_cast<int>(wp));
      if (index < 0 || index >= static_cast<intptr_t>(c->items.size())) {
        c->cursel = -1;
        RequestSync(d, id);
        return CB_ERR;
      }
      c->cursel = static_cast<int>(index);
      RequestSync(d, id);
      return index;
    }
    case CB_GETCURSEL:
      return c->kind == ControlKind::DropDownList ? c->cursel : CB_ERR;
    case BM_GETCHECK:
      // Works on any control kind; kinds never checked report 0.
      return c->check;
    case BM_SETCHECK:
      // Any nonzero wParam checks the control. Other radio buttons of its group are not cleared
      // here.
      c->check = static_cast<int>(wp) ? 1 : 0;
      RequestSync(d, id);
      return 0;
    case BM_CLICK:
      // Clicks only on the widget's thread, and otherwise does nothing. The click's handlers take
      // g_mutex again, which the recursive mutex allows.
      if (c->widget && QThread::currentThread() == c->widget->thread()) {
        if (auto* b = qobject_cast<QAbstractButton*>(c->widget)) b->click();
      }
      return 0;
    default:
      return 0;
  }
}

BOOL SetDlgItemText(HWND h, int id, const char* text) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  DialogObject* d = Lookup(h);
  if (!d) return 0;
  Control* c = FindControl(d, id);
  if (!c) return 0;
  c->text = text ? text : "";
  RequestSync(d, id);
  return 1;
}

UINT GetDlgItemText(HWND h, int id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  DialogObject* d = Lookup(h);
  if (!d) return 0;
  Control* c = FindControl(d, id);
  if (!c) return 0;
  // Truncates to size - 1 bytes and returns the bytes copied: text "12345" with size 4 gives "123"
  // and 3.
  size_t n = std::min(c->text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, c->text.data(), n);
  buffer[n] = 0;
  return static_cast<UINT>(n);
}

// Writes to the terminal first, then asks the hook if one is set, even during termination. Type
// bits 0xF select the buttons and 0xF0 the icon; an owner that is not a live dialog gives an
// unparented box.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  const char* t = text ? text : "";
  const char* cap = caption ? caption : "";
  // The terminal gets every box too, in one piece: a box on a display nobody looks at (or on
  // Qt's offscreen platform) still tells what it says.
  const std::string line = std::string("[") + cap + "] " + t + "\n";
  pf::TerminalWrite(line.data(), line.size());
  if (g_boxHook) return g_boxHook(t, cap, type, g_boxHookUser);
  EnsureApplication();
  const bool question = (type & 0xF) == MB_YESNO;
  if (g_terminating.load()) return question ? IDNO : IDOK;
  QWidget* parent = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (DialogObject* d = Lookup(owner)) parent = d->widget;
  }
  QMessageBox box(parent);
  box.setWindowTitle(QString::fromUtf8(cap));
  box.setText(QString::fromUtf8(t));
  box.setIcon((type & 0xF0) == MB_ICONWARNING ? QMessageBox::Warning : QMessageBox::NoIcon);
  if (question) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  // Registered so a termination request can reject the box while its nested exec runs.
  g_openBoxes.push_back(&box);
  int answer = box.exec();
  g_openBoxes.erase(std::find(g_openBoxes.begin(), g_openBoxes.end(), &box));
  if (!question) return IDOK;
  // A Yes given after a termination request still counts as IDNO.
  return answer == QMessageBox::Yes && !g_terminating.load() ? IDYES : IDNO;
}

namespace {

// Whether the X server named by DISPLAY takes a connection (as Qt's xcb platform makes it).
bool XDisplayAnswers() {
  // A null display name makes xcb use DISPLAY. xcb returns a connection object even on failure, so
  // the error state decides.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool up = c != nullptr && xcb_connection_has_error(c) == 0;
  if (c != nullptr) xcb_disconnect(c);
  return up;
}

// Whether the Wayland compositor named by WAYLAND_DISPLAY takes a connection on its socket (a name
// is taken under XDG_RUNTIME_DIR, an absolute path as it stands).
bool WaylandDisplayAnswers() {
  const std::string name = std::getenv("WAYLAND_DISPLAY");
  std::string path = name;
  if (name[0] != '/') {
    if (!EnvSet("XDG_RUNTIME_DIR")) return false;
    path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its terminating NUL must fit in sun_path.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A successful connect means something listens on the socket; the connection is closed at once.
  const bool up = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return up;
}

// Whether Qt's Wayland platform plug-in is there to be loaded.
bool WaylandPluginInstalled() {
  std::vector<std::string> folders;
  if (EnvSet("QT_PLUGIN_PATH")) {
    std::string list = std::getenv("QT_PLUGIN_PATH");
    // Splits on ':' and skips empty entries: "a::b:" yields "a" and "b". Qt's built-in plug-in
    // folder is searched after these.
    for (std::size_t at = 0; at <= list.size();) {
      std::size_t end = list.find(':', at);
      if (end == std::string::npos) end = list.size();
      if (end > at) folders.push_back(list.substr(at, end - at));
      at = end + 1;
    }
  }
  folders.push_back(QLibraryInfo::location(QLibraryInfo::PluginsPath).toStdString());
  for (const std::string& folder : folders) {
    DIR* d = ::opendir((folder + "/platforms").c_str());
    if (d == nullptr) continue;
    bool found = false;
    while (dirent* e = ::readdir(d)) found = found || std::strncmp(e->d_name, "libqwayland", 11) == 0;
    ::closedir(d);
    if (found) return true;
  }
  return false;
}

}  // namespace

// Checks in this order: QT_QPA_PLATFORM, then DISPLAY, then WAYLAND_DISPLAY. When both display
// variables are set, only the X display is tried.
bool DisplayFound() {
  if (EnvSet("QT_QPA_PLATFORM")) return true;
  const char* how = "; to run without one, set QT_QPA_PLATFORM=offscreen";
  if (EnvSet("DISPLAY")) {
    // Qt's platform here is xcb: it opens the X display whenever DISPLAY names one.
    if (XDisplayAnswers()) return true;
    pf::TerminalLine((std::string("cannot open the display ") + std::getenv("DISPLAY") + how).c_str());
    return false;
  }
  if (EnvSet("WAYLAND_DISPLAY")) {
    const std::string name = std::getenv("WAYLAND_DISPLAY");
    if (!WaylandDisplayAnswers()) {
      pf::TerminalLine(("cannot open the display " + name + how).c_str());
      return false;
    }
    // Without DISPLAY, Qt can only open a Wayland display through its Wayland platform plug-in.
    if (!WaylandPluginInstalled()) {
      pf::TerminalLine(("cannot open the display " + name +
                        " (a Wayland display without DISPLAY, and Qt's Wayland platform plug-in is not installed: "
                        "the package qtwayland5)" + how)
                           .c_str());
      return false;
    }
    // Left to itself, Qt would take its X platform here (unless the session says it is a Wayland
    // one) and end on a display it cannot open.
    g_platform = "wayland";
    return true;
  }
  pf::TerminalLine((std::string("no display found (DISPLAY and WAYLAND_DISPLAY are not set)") + how).c_str());
  return false;
}

// Creating the application installs the signal handlers.
void CloseDialogsOnTermination() { EnsureApplication(); }

void SetMessageBoxHook(MessageBoxHook hook, void* user) {
  g_boxHook = hook;
  g_boxHookUser = user;
}

void SetDialogShownHook(DialogShownHook hook, void* user) {
  g_shownHook = hook;
  g_shownHookUser = user;
}

void* NativeDialogWidget(HWND h) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  DialogObject* d = Lookup(h);
  return d ? static_cast<QWidget*>(d->widget) : nullptr;
}

void* NativeControlWidget(HWND h, int id) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  DialogObject* d = Lookup(h);
  if (!d) return nullptr;
  Control* c = FindControl(d, id);
  return c ? c->widget : nullptr;
}

// Both outputs are 0 for a handle that is not a live dialog.
void DialogBaseUnits(HWND h, int* baseX, int* baseY) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  DialogObject* d = Lookup(h);
  if (baseX) *baseX = d ? d->baseX : 0;
  if (baseY) *baseY = d ? d->baseY : 0;
}

}  // namespace pf::dlg
