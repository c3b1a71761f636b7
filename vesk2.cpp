/*
 * vesk2.cpp - Orvalent Auto Receive
 *
 * Waits until the Orvalent fax application's main window is in the switch list,
 * then switches that application to automatic receiving, asks its window to
 * minimise, and ends. While it waits it shows a small window with a Cancel
 * button in the top-left corner of the screen. The switch list is searched
 * 500 ms after start-up, and then about once a second.
 */
#include <string.h>

#include "pm/pm.h"
#include "vesk2.h"

#define EXIT_NOT_STARTED 2           /* no anchor block, queue or main window */
#define SWITCHLIST_BYTES 10000       /* size of the switch-list buffer */
#define FIRST_LOOK_MS 500            /* first search, after start-up */
#define RETRY_MS 1000                /* later searches, after the end of the previous one */
#define FRAME_CX 240
#define FRAME_CY 80
#define BUTTON_CX 100
#define BUTTON_CY 30

static const CHAR szClassName[] = "vesk2Window";
static const CHAR szTitle[] = "Orvalent Auto Receive";
static const CHAR szCancel[] = "~Cancel";
static const CHAR szFaxTitle[] = "Orvalent - Fax Window";

MRESULT EXPENTRY vesk2WindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void sendAutoReceive(void);

HAB hab;
HWND hwndClient;
ULONG ulTimerId;
/* The switch list is copied here; ULONGs keep the SWBLOCK laid over it aligned. */
static ULONG pvBuffer[SWITCHLIST_BYTES / sizeof(ULONG)];

/* Whole entries that fit in the buffer after the entry count: 99. */
#define MAX_SWENTRIES ((ULONG)((sizeof(pvBuffer) - sizeof(ULONG)) / sizeof(SWENTRY)))

int main(int argc, char* argv[], char* envp[])
{
    HMQ hmq;
    HWND hwndFrame;
    ULONG flFrameFlags = FCF_TITLEBAR | FCF_DLGBORDER | FCF_TASKLIST | FCF_ICON | FCF_ACCELTABLE | FCF_HIDEBUTTON;
    RECTL rcl;
    QMSG qmsg;
    HWND hwndCancel;

    (void)argc;
    (void)argv;
    (void)envp;

    hab = WinInitialize(0);
    if (hab == NULLHANDLE)
        return EXIT_NOT_STARTED;
    hmq = WinCreateMsgQueue(hab, 0);
    if (hmq == NULLHANDLE) {
        WinTerminate(hab);
        return EXIT_NOT_STARTED;
    }
    WinRegisterClass(hab, szClassName, vesk2WindowProc, 0, 0);

    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flFrameFlags, szClassName, szTitle, 0, NULLHANDLE, ID_MAINWND,
                                   &hwndClient);
    if (hwndFrame == NULLHANDLE || hwndClient == NULLHANDLE) {
        /* Without its window the program could not be ended: stop now. */
        if (hwndFrame != NULLHANDLE)
            WinDestroyWindow(hwndFrame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
        return EXIT_NOT_STARTED;
    }

    /* Against the top-left corner: the platform measures y from the bottom of the screen. */
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, (SHORT)(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - FRAME_CY), FRAME_CX,
                    FRAME_CY, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);

    WinQueryWindowRect(hwndClient, &rcl);
    hwndCancel = WinCreateWindow(hwndClient, WC_BUTTON, szCancel, WS_VISIBLE | BS_PUSHBUTTON,
                                 ((rcl.xRight - rcl.xLeft + 1) - BUTTON_CX) / 2 - 1,
                                 ((rcl.yTop - rcl.yBottom + 1) - BUTTON_CY) / 2 - 1, BUTTON_CX, BUTTON_CY, hwndClient,
                                 HWND_TOP, ID_CANCEL, NULL, NULL);
    (void)hwndCancel;

    ulTimerId = WinStartTimer(hab, hwndClient, ID_TIMER, FIRST_LOOK_MS);

    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);

    WinDestroyWindow(hwndFrame);
    WinDestroyMsgQueue(hmq);
    return WinTerminate(hab);
}

MRESULT EXPENTRY vesk2WindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_TIMER) {
        /* One search per tick, with no timer armed while it runs. */
        WinStopTimer(hab, hwndClient, ulTimerId);
        sendAutoReceive();
        return (MRESULT)0;
    }
    if (msg == WM_COMMAND) {
        if (SHORT1FROMMP(mp1) == ID_CANCEL) {
            WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
            return (MRESULT)0;
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    if (msg == WM_ERASEBACKGROUND)
        return (MRESULT)TRUE; /* the frame erases the background for us */
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void sendAutoReceive(void)
{
    PSWBLOCK pswblk = (PSWBLOCK)pvBuffer;
    ULONG cswentry;
    LONG i;

    cswentry = WinQuerySwitchList(NULLHANDLE, pswblk, sizeof(pvBuffer));
    /* Never trust the count further than the buffer reaches. */
    if (cswentry > MAX_SWENTRIES)
        cswentry = MAX_SWENTRIES;

    /* From the newest entry to the oldest: the first match is the newest fax window. */
    for (i = (LONG)cswentry - 1; i >= 0; i--) {
        if (strcmp(pswblk->aswentry[i].swctl.szSwtitle, szFaxTitle) == 0) {
            WinEnableWindow(WinWindowFromID(hwndClient, ID_CANCEL), FALSE);
            WinPostMsg(pswblk->aswentry[i].swctl.hwnd, WM_COMMAND, MPFROMSHORT(IDM_AUTORECEIVE),
                       MPFROM2SHORT(CMDSRC_MENU, TRUE));
            WinPostMsg(pswblk->aswentry[i].swctl.hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE),
                       MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            WinPostMsg(hwndClient, WM_QUIT, MPVOID, MPVOID);
            return;
        }
    }

    ulTimerId = WinStartTimer(hab, hwndClient, ID_TIMER, RETRY_MS);
}
