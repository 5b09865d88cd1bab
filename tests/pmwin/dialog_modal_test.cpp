// Modal loops of dialogs and message boxes as message sequences: the owner's
// window gets no input while they run, other windows keep painting, nested
// boxes hand the modality back, and WM_QUIT ends them and stays posted.
#include "child_process.h"
#include "crt.h"
#include "pmwin/dialog_test_support.h"
#include "pmwin/lines_template.h"

namespace {

MRESULT EXPENTRY PlainDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Record(hwnd, msg, mp1, mp2);
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class Modal : public WindowLayer {
 protected:
  void SetUp() override {
    WindowLayer::SetUp();
    owner = MakeOwnerFrame("Owner", 20, 300, 480, 400, &ownerClient);
    bystander = MakeOwnerFrame("Bystander", 520, 300, 480, 400, &bystanderClient);
    WinSetActiveWindow(HWND_DESKTOP, owner);
    Pump();
    bytes = LinesTemplate();
  }
  HWND CreateLinesDialog(HWND dialogOwner) {
    return WinCreateDlg(HWND_DESKTOP, dialogOwner, PlainDialogProc, reinterpret_cast<PDLGTEMPLATE>(bytes.data()),
                        nullptr);
  }
  // Index in the log of the first message of a kind to a window, or -1.
  int FirstIndex(HWND hwnd, ULONG msg) {
    for (size_t i = 0; i < MessageLog().size(); ++i)
      if (MessageLog()[i].hwnd == hwnd && MessageLog()[i].msg == msg) return static_cast<int>(i);
    return -1;
  }

  HWND owner = NULLHANDLE, ownerClient = NULLHANDLE, bystander = NULLHANDLE, bystanderClient = NULLHANDLE;
  std::vector<uint8_t> bytes;
};

}  // namespace

TEST_F(Modal, DialogRefusesInputToItsOwnerAndOthersKeepPainting) {
  HWND dialog = CreateLinesDialog(ownerClient);
  ASSERT_NE(dialog, NULLHANDLE);
  bool ownerEnabledInside = true;
  LoopSteps().push_back([&](HWND shown) {
    EXPECT_EQ(shown, dialog);
    ownerEnabledInside = WinIsWindowEnabled(owner);
    MessageLog().clear();
    ClickOn(ownerClient);                           // refused
    ClickOn(WinWindowFromID(owner, FID_TITLEBAR));  // refused: no activation either
    WinInvalidateRect(bystanderClient, nullptr, FALSE);
    // Esc once the clicks and the paint have been taken.
    AfterInput([] { HeadlessKey(VK_ESC, 27); });
  });
  EXPECT_EQ(WinProcessDlg(dialog), static_cast<ULONG>(DID_CANCEL));
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_EQ(CountMessages(ownerClient, WM_BUTTON1DOWN), 0);
  EXPECT_EQ(CountMessages(ownerClient, WM_BUTTON1UP), 0);
  EXPECT_EQ(CountMessages(ownerClient, WM_CHAR), 0);
  // The bystander painted inside the loop, before the dialog was cancelled.
  int paint = FirstIndex(bystanderClient, WM_PAINT);
  int cancel = FirstIndex(dialog, WM_COMMAND);
  ASSERT_GE(paint, 0);
  ASSERT_GE(cancel, 0);
  EXPECT_LT(paint, cancel);
  // Afterwards the owner takes input again and is active.
  EXPECT_TRUE(WinIsWindowEnabled(owner));
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), owner);
  EXPECT_FALSE(WinIsWindowVisible(dialog));
  MessageLog().clear();
  ClickOn(ownerClient);
  Pump();
  EXPECT_EQ(CountMessages(ownerClient, WM_BUTTON1DOWN), 1);
  WinDestroyWindow(dialog);
}

TEST_F(Modal, QuitEndsTheDialogAndStaysPosted) {
  HWND dialog = CreateLinesDialog(ownerClient);
  ASSERT_NE(dialog, NULLHANDLE);
  LoopSteps().push_back([&](HWND) { WinPostQueueMsg(hmq, WM_QUIT, MPVOID, MPVOID); });
  EXPECT_EQ(WinProcessDlg(dialog), static_cast<ULONG>(DID_ERROR));
  EXPECT_TRUE(WinIsWindowEnabled(owner));
  QMSG qmsg;
  ASSERT_TRUE(WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE));
  EXPECT_EQ(qmsg.msg, static_cast<ULONG>(WM_QUIT));
  WinDestroyWindow(dialog);
}

TEST_F(Modal, MessageBoxRefusesInputToItsOwnerAndQuitEndsIt) {
  bool ownerEnabledInside = true;
  LoopSteps().push_back([&](HWND) {
    ownerEnabledInside = WinIsWindowEnabled(owner);
    MessageLog().clear();
    ClickOn(ownerClient);
    WinInvalidateRect(bystanderClient, nullptr, FALSE);
    AfterInput([] { HeadlessKey(VK_NEWLINE, '\r'); });
  });
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, ownerClient, "Text", "Caption", 0, MB_OK | MB_MOVEABLE),
            static_cast<ULONG>(MBID_OK));
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_EQ(CountMessages(ownerClient, WM_BUTTON1DOWN), 0);
  EXPECT_GE(CountMessages(bystanderClient, WM_PAINT), 1);
  EXPECT_TRUE(WinIsWindowEnabled(owner));

  LoopSteps().push_back([&](HWND) { WinPostQueueMsg(hmq, WM_QUIT, MPVOID, MPVOID); });
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, ownerClient, "Text", "Caption", 0, MB_OK), static_cast<ULONG>(MBID_ERROR));
  QMSG qmsg;
  ASSERT_TRUE(WinPeekMsg(hab, &qmsg, NULLHANDLE, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_TRUE(WinIsWindowEnabled(owner));
}

namespace {

bool gDialogEnabledAfterBox = false;
HWND gActiveAfterBox = NULLHANDLE;

// A dialog procedure that, asked with WM_USER, reports through a box owned
// by the dialog, as the lines dialog does, then looks at the dialog again.
MRESULT EXPENTRY ReportingDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER) {
    WinMessageBox(HWND_DESKTOP, hwnd, "Inner", "Box", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
    gDialogEnabledAfterBox = WinIsWindowEnabled(hwnd);
    gActiveAfterBox = WinQueryActiveWindow(HWND_DESKTOP);
    WinDismissDlg(hwnd, 7);
    return MRFROMLONG(0);
  }
  return PlainDialogProc(hwnd, msg, mp1, mp2);
}

}  // namespace

TEST_F(Modal, BoxOverDialogHandsModalityBack) {
  HWND dialog = WinCreateDlg(HWND_DESKTOP, ownerClient, ReportingDialogProc,
                             reinterpret_cast<PDLGTEMPLATE>(bytes.data()), nullptr);
  ASSERT_NE(dialog, NULLHANDLE);
  bool dialogEnabledUnderBox = true, ownerEnabledUnderBox = true;
  HWND box = NULLHANDLE;
  LoopSteps().push_back([&](HWND) { WinPostMsg(dialog, WM_USER, MPVOID, MPVOID); });
  LoopSteps().push_back([&](HWND shown) {
    box = shown;
    dialogEnabledUnderBox = WinIsWindowEnabled(dialog);
    ownerEnabledUnderBox = WinIsWindowEnabled(owner);
    HeadlessKey(VK_ESC, 27);
  });
  EXPECT_EQ(WinProcessDlg(dialog), 7u);
  EXPECT_NE(box, dialog);
  EXPECT_FALSE(dialogEnabledUnderBox);
  EXPECT_FALSE(ownerEnabledUnderBox);
  EXPECT_TRUE(gDialogEnabledAfterBox);
  EXPECT_EQ(gActiveAfterBox, dialog);
  EXPECT_FALSE(WinIsWindow(hab, box));
  EXPECT_TRUE(WinIsWindowEnabled(owner));
  WinDestroyWindow(dialog);
}

// No owner, and the desktop as the owner (as a program that cannot make its
// pipe shows its error), are the same: no window of the program owns the box.
TEST_F(Modal, BoxWithoutOwnerHoldsUpEveryWindow) {
  for (HWND boxOwner : {HWND(NULLHANDLE), HWND(HWND_DESKTOP)}) {
    SCOPED_TRACE(boxOwner == HWND_DESKTOP ? "owned by the desktop" : "no owner");
    bool ownerEnabled = true, bystanderEnabled = true;
    LoopSteps().push_back([&](HWND) {
      ownerEnabled = WinIsWindowEnabled(owner);
      bystanderEnabled = WinIsWindowEnabled(bystander);
      HeadlessKey(VK_NEWLINE, '\r');
    });
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, boxOwner, "Out of Memory", "Copy to Clipboard Error", 0, MB_OK | MB_MOVEABLE),
              static_cast<ULONG>(MBID_OK));
    EXPECT_FALSE(ownerEnabled);
    EXPECT_FALSE(bystanderEnabled);
    EXPECT_TRUE(WinIsWindowEnabled(owner));
    EXPECT_TRUE(WinIsWindowEnabled(bystander));
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), owner);
  }
}

namespace {

// Destroys its dialog on Esc and passes nothing to the default procedure.
MRESULT EXPENTRY SelfDestroyingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND) {
    WinDestroyWindow(hwnd);
    return MRFROMLONG(0);
  }
  if (msg == WM_DESTROY) return MRFROMLONG(0);
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

}  // namespace

TEST_F(Modal, DialogDestroyedInsideItsLoopEndsIt) {
  HWND dialog = WinCreateDlg(HWND_DESKTOP, ownerClient, SelfDestroyingProc,
                             reinterpret_cast<PDLGTEMPLATE>(bytes.data()), nullptr);
  ASSERT_NE(dialog, NULLHANDLE);
  LoopSteps().push_back([](HWND) { HeadlessKey(VK_ESC, 27); });
  EXPECT_EQ(WinProcessDlg(dialog), static_cast<ULONG>(DID_ERROR));
  EXPECT_FALSE(WinIsWindow(hab, dialog));
  EXPECT_TRUE(WinIsWindowEnabled(owner));
  EXPECT_EQ(WinProcessDlg(dialog), static_cast<ULONG>(DID_ERROR));
}

TEST_F(Modal, WhatTheBoxCoveredComesBackWithoutRepainting) {
  // The box saves what lies under it: when it goes, the owner's pixels come
  // back from the screen's own copy, without a WM_PAINT to the owner.
  Pump();
  int cx, cy;
  ScreenPointOf(ownerClient, &cx, &cy);
  LoopSteps().push_back([&](HWND) {
    AfterInput([&] {
      PmDisplayFlush();
      EXPECT_NE(HeadlessPixel(cx, cy), 0xFFFFFFu);  // the box is there
      MessageLog().clear();
      HeadlessKey(VK_NEWLINE, '\r');
    });
  });
  WinMessageBox(HWND_DESKTOP, ownerClient, "Covering the owner", "Saved bits", 0, MB_OK | MB_MOVEABLE);
  Pump();
  PmDisplayFlush();
  EXPECT_EQ(CountMessages(ownerClient, WM_PAINT), 0);
  EXPECT_EQ(HeadlessPixel(cx, cy), 0xFFFFFFu);
}

// A display that goes away is not the user ending the program: whatever loop
// takes the news, a plain one or a message box's, the process ends at once
// with status 1, its finalisers run, nothing waits on the gone display.
TEST_F(Modal, LostDisplayEndsTheProgramWithStatusOneFromAnyLoop) {
  struct Case {
    const char* name;
    std::function<void()> loop;
  };
  const Case cases[] = {
      {"main loop",
       [&] {
         QMSG qmsg;
         while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);
         Mark("the loop ended\n");
       }},
      {"message box",
       [&] {
         WinMessageBox(HWND_DESKTOP, ownerClient, "Text", "Caption", 0, MB_OK);
         Mark("the box returned\n");
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ChildResult child = RunInChild(
        [&] {
          CrtRegisterFinalizer(50, [] { Mark("finalised\n"); });
          DisplayEvent lost;
          lost.type = DisplayEventType::Quit;
          HeadlessInject(lost);
          k.loop();
        },
        10);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_EQ(child.err, "finalised\n");
  }
}
