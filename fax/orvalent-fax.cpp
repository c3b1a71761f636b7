/*
 * orvalent-fax.cpp - a stand-in for the Orvalent fax application.
 *
 * Shows the fax application's main window, titled "Orvalent - Fax Window",
 * with a status line and an "Auto receive" button. Command 119, from its
 * button, its accelerators or posted by another program, switches automatic
 * receiving on; a minimise request minimises it. Each command it acts on is
 * written as one line on standard output, so that people and tests can follow.
 */
#include <stdio.h>

#include "orvalent-fax.h"
#include "pm/pm.h"

#define FRAME_CX 360
#define FRAME_CY 160
#define FRAME_X 260 /* beside Orvalent Auto Receive, against the top of the screen */
#define BUTTON_CX 140
#define BUTTON_CY 30

static const CHAR szClassName[] = "orvalentFaxWindow";
static const CHAR szTitle[] = "Orvalent - Fax Window";
static const CHAR szStatusOff[] = "Automatic receive: off";
static const CHAR szStatusOn[] = "Automatic receive: on";

MRESULT EXPENTRY faxWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY faxFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

static PFNWP pfnFrameProc;
static HWND hwndStatus;

static const char* sourceName(USHORT usSource)
{
    switch (usSource) {
    case CMDSRC_PUSHBUTTON: return "pushbutton";
    case CMDSRC_MENU: return "menu";
    case CMDSRC_ACCELERATOR: return "accelerator";
    default: return "other";
    }
}

int main(int argc, char* argv[])
{
    HAB hab;
    HMQ hmq;
    HWND hwndFrame;
    HWND hwndClient;
    ULONG flFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_DLGBORDER | FCF_TASKLIST | FCF_ACCELTABLE;
    RECTL rcl;
    QMSG qmsg;
    int rc;

    (void)argc;
    (void)argv;
    setvbuf(stdout, NULL, _IOLBF, 0);

    hab = WinInitialize(0);
    if (hab == NULLHANDLE)
        return 2;
    hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, szClassName, faxWindowProc, 0, 0);
    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flFrameFlags, szClassName, szTitle, 0, NULLHANDLE, ID_FAXWND,
                                   &hwndClient);
    if (hmq == NULLHANDLE || hwndFrame == NULLHANDLE) {
        WinTerminate(hab);
        return 2;
    }
    /* The frame minimises itself; watching its messages lets us say so. */
    pfnFrameProc = WinSubclassWindow(hwndFrame, faxFrameProc);

    WinSetWindowPos(hwndFrame, HWND_TOP, FRAME_X, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - FRAME_CY, FRAME_CX,
                    FRAME_CY, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    WinQueryWindowRect(hwndClient, &rcl);
    hwndStatus = WinCreateWindow(hwndClient, WC_STATIC, szStatusOff, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER, 12,
                                 rcl.yTop - 40, rcl.xRight - 24, 24, hwndClient, HWND_TOP, ID_STATUS, NULL, NULL);
    WinCreateWindow(hwndClient, WC_BUTTON, "~Auto receive", WS_VISIBLE | BS_PUSHBUTTON, 12, 12, BUTTON_CX, BUTTON_CY,
                    hwndClient, HWND_TOP, IDM_AUTORECEIVE, NULL, NULL);
    printf("ready\n");

    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);

    WinDestroyWindow(hwndFrame);
    WinDestroyMsgQueue(hmq);
    rc = WinTerminate(hab) ? 0 : 1;
    return rc;
}

MRESULT EXPENTRY faxWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == IDM_AUTORECEIVE) {
            printf("command %u source=%s pointer=%s\n", (unsigned)SHORT1FROMMP(mp1), sourceName(SHORT1FROMMP(mp2)),
                   SHORT2FROMMP(mp2) ? "yes" : "no");
            WinSetWindowText(hwndStatus, szStatusOn);
            return (MRESULT)0;
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_ERASEBACKGROUND:
        return (MRESULT)TRUE;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT EXPENTRY faxFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_SYSCOMMAND && SHORT1FROMMP(mp1) == SC_MINIMIZE)
        printf("minimized\n");
    return pfnFrameProc(hwnd, msg, mp1, mp2);
}
