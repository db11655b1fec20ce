// talvik-msgbox: the message box of the game, the plug-in and the editor, drawn by a process of its
// own (the programs start it afresh with exec and wait for it; see platform/core/pf_msgbox.h).
//
//   talvik-msgbox TYPE CAPTION TEXT
//
// TYPE is the box's MB_ flags in decimal (buttons in the low four bits: 0 OK, 1 OK and Cancel, 4 Yes
// and No; the icon in the next four: 0x10 error, 0x20 question, 0x30 warning, 0x40 information);
// CAPTION and TEXT are UTF-8. The program ends with the number of the button pressed: 1 OK, 2 Cancel,
// 6 Yes, 7 No (closing the box counts as Cancel or No where the box has one, else as OK). It ends with
// 0, having shown nothing, when it is called wrongly or cannot open the display.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kNotShown = 0;
constexpr unsigned kOkCancel = 0x1, kYesNo = 0x4;
constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0';
}

QtMessageHandler g_defaultHandler = nullptr;

// A display that cannot be opened is a fatal error for Qt (it would abort, and leave a core): say it
// as Qt does and end without a box.
void Messages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    if (g_defaultHandler != nullptr) g_defaultHandler(type, context, text);
    return;
  }
  const QByteArray line = "talvik-msgbox: " + text.toLocal8Bit() + "\n";
  if (::write(2, line.constData(), static_cast<size_t>(line.size())) < 0) {
  }
  _exit(kNotShown);
}

QMessageBox::Icon IconFor(unsigned type) {
  switch (type & 0xF0) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x30: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: talvik-msgbox TYPE CAPTION TEXT\n");
    return kNotShown;
  }
  char* end = nullptr;
  const unsigned type = static_cast<unsigned>(std::strtoul(argv[1], &end, 10));
  if (end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "talvik-msgbox: TYPE is a number: %s\n", argv[1]);
    return kNotShown;
  }
  const QString caption = QString::fromUtf8(argv[2]);
  const QString text = QString::fromUtf8(argv[3]);
  // With only a Wayland display Qt would still try X first, and abort when it finds none.
  if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && Set("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "wayland", 1);
  g_defaultHandler = qInstallMessageHandler(Messages);
  // Qt takes options of its own from the command line (-style, -display...): it sees none of ours.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);

  QMessageBox box(IconFor(type), caption, text);
  box.setTextFormat(Qt::PlainText);
  const unsigned buttons = type & 0x0F;
  QAbstractButton* yes = nullptr;
  QAbstractButton* no = nullptr;
  if (buttons == kYesNo) {
    yes = box.addButton(QMessageBox::Yes);
    no = box.addButton(QMessageBox::No);
  } else {
    yes = box.addButton(QMessageBox::Ok);
    if (buttons == kOkCancel) no = box.addButton(QMessageBox::Cancel);
  }
  box.setDefaultButton(static_cast<QPushButton*>(yes));
  box.setEscapeButton(no != nullptr ? no : yes);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  const bool first = clicked == yes || (clicked == nullptr && no == nullptr);
  if (buttons == kYesNo) return first ? kIdYes : kIdNo;
  if (buttons == kOkCancel) return first ? kIdOk : kIdCancel;
  return kIdOk;
}
