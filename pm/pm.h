/*
 * pm.h - the window API of the layer, as programs written for it see it.
 *
 * C-style calls, records and constants of a message-driven window system:
 * anchor blocks, message queues, window classes and procedures, frame windows,
 * push buttons, timers, accelerator tables and the system switch list.
 *
 * Sizes are those of the original 32-bit platform: handles and ULONG are
 * 32 bits, so records that programs lay over raw buffers (SWBLOCK, ACCELTABLE)
 * have fixed layouts. MPARAM and MRESULT are pointer-sized.
 */
#ifndef PM_PM_H
#define PM_PM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EXPENTRY

/* Basic types */
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t UCHAR;
typedef uint8_t BYTE;
typedef char CHAR;
/* As wide as ULONG, so a true value need not equal TRUE. Compare with FALSE, as WinEnableWindow
   does; a test against TRUE would miss 2. */
typedef ULONG BOOL;
typedef char* PSZ;
typedef const char* PCSZ;
typedef void* PVOID;
typedef ULONG* PULONG;
typedef CHAR* PCH;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* Handles: 32-bit values */
typedef ULONG LHANDLE;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
/* An alias of the same integer type as the other handles, so the compiler does not catch a HAB
   passed where an HWND belongs. */
typedef LHANDLE HWND;
typedef LHANDLE HMODULE;
typedef LHANDLE HSWITCH;
typedef LHANDLE HPROGRAM;
typedef LHANDLE HPS;
typedef ULONG PID;
typedef HWND* PHWND;

#define NULLHANDLE ((LHANDLE)0)

/* Message parameters and results: pointer-sized */
typedef void* MPARAM;
typedef void* MRESULT;

#define MPVOID ((MPARAM)0)
/* The cast through ULONG zero-extends: with 64-bit pointers -1 becomes 0xFFFFFFFF, without sign
   bits in the upper half. */
#define MPFROMLONG(l) ((MPARAM)(uintptr_t)(ULONG)(l))
#define MPFROMSHORT(s) ((MPARAM)(uintptr_t)(USHORT)(s))
/* s1 fills the low half and s2 the high half, each cut to 16 bits. WM_SIZE packs width and height
   this way: 300 by 200 gives 0x00C8012C. */
#define MPFROM2SHORT(s1, s2) ((MPARAM)(uintptr_t)(((ULONG)(USHORT)(s1)) | (((ULONG)(USHORT)(s2)) << 16)))
#define MPFROMHWND(h) ((MPARAM)(uintptr_t)(HWND)(h))
/* Keeps the low 32 bits only. A pointer, such as the creation data sent with WM_CREATE, must be
   read from the MPARAM itself or it is cut where pointers are 64 bits wide. */
#define LONGFROMMP(mp) ((ULONG)(uintptr_t)(mp))
/* The result is unsigned: a packed -1 reads back as 65535 until it is cast to SHORT. */
#define SHORT1FROMMP(mp) ((USHORT)(uintptr_t)(mp))
#define SHORT2FROMMP(mp) ((USHORT)((uintptr_t)(mp) >> 16))
#define HWNDFROMMP(mp) ((HWND)(uintptr_t)(mp))
#define MRFROMLONG(l) ((MRESULT)(uintptr_t)(ULONG)(l))
#define LONGFROMMR(mr) ((ULONG)(uintptr_t)(mr))

/* The meaning of the result depends on the message. For WM_CREATE a non-null result refuses the
   window, and createWindow then destroys it. */
typedef MRESULT(EXPENTRY* PFNWP)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* Records */
typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL;

/* The origin is at the bottom left, so yTop is the larger y. WinQueryWindowRect fills in 0, 0, cx,
   cy, which makes xRight and yTop the width and height. */
typedef struct _RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
} RECTL, *PRECTL;

typedef struct _QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
} QMSG, *PQMSG;

#define MAXNAMEL 60

typedef struct _SWCNTRL {
    HWND hwnd;
    HWND hwndIcon;
    HPROGRAM hprog;
    PID idProcess;
    ULONG idSession;
    ULONG uchVisibility;
    ULONG fbJump;
    /* 64 bytes, a multiple of four, so no padding follows: seven 4-byte fields, the title and
       bProgType make 28 + 64 + 4 = 96 bytes. */
    CHAR szSwtitle[MAXNAMEL + 4];
    ULONG bProgType;
} SWCNTRL, *PSWCNTRL;

typedef struct _SWENTRY {
    HSWITCH hswitch;
    SWCNTRL swctl;
} SWENTRY, *PSWENTRY;

/* A header for a buffer of variable length: the array bound of 1 stands for cswentry entries.
   Three entries take 4 + 3 * 100 = 304 bytes, so sizeof is not the size of a filled block. */
typedef struct _SWBLOCK {
    ULONG cswentry;
    SWENTRY aswentry[1];
} SWBLOCK, *PSWBLOCK;

/* uchVisibility */
#define SWL_INVISIBLE 0x01
#define SWL_GRAYED 0x02
#define SWL_VISIBLE 0x04
/* fbJump */
#define SWL_NOTJUMPABLE 0x01
#define SWL_JUMPABLE 0x02

typedef struct _ACCEL {
    USHORT fs;
    USHORT key;
    USHORT cmd;
} ACCEL, *PACCEL;

/* Laid out like SWBLOCK, with cAccel entries after a 4-byte header: five entries take 4 + 5 * 6 =
   34 bytes. */
typedef struct _ACCELTABLE {
    USHORT cAccel;
    USHORT codepage;
    ACCEL aaccel[1];
} ACCELTABLE, *PACCELTABLE;

/* ACCEL.fs */
#define AF_CHAR 0x0001
/* Each flag is a bit of its own, so key type and modifiers combine in one fs: AF_VIRTUALKEY with
   AF_CONTROL is 0x0012. */
#define AF_VIRTUALKEY 0x0002
#define AF_SCANCODE 0x0004
#define AF_SHIFT 0x0008
#define AF_CONTROL 0x0010
#define AF_ALT 0x0020
#define AF_LONEKEY 0x0040
#define AF_SYSCOMMAND 0x0100
#define AF_HELP 0x0200

/* Virtual keys usable in accelerator tables */
#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_BACKTAB 0x07
#define VK_NEWLINE 0x08
#define VK_ESC 0x0F
#define VK_SPACE 0x10
#define VK_ENTER 0x1E
#define VK_F1 0x20

/* Messages */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0004
#define WM_SHOW 0x0005
#define WM_MOVE 0x0006
#define WM_SIZE 0x0007
#define WM_ACTIVATE 0x000D
#define WM_COMMAND 0x0020
#define WM_SYSCOMMAND 0x0021
#define WM_HELP 0x0022
#define WM_PAINT 0x0023
#define WM_TIMER 0x0024
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002A
#define WM_CONTROL 0x0030
#define WM_ERASEBACKGROUND 0x004F
#define WM_MOUSEMOVE 0x0070
#define WM_BUTTON1DOWN 0x0071
#define WM_BUTTON1UP 0x0072
#define WM_CHAR 0x007A
#define BM_CLICK 0x0120
#define WM_USER 0x1000

/* WM_COMMAND sources (low SHORT of mp2) */
#define CMDSRC_OTHER 0
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3

/* WM_SYSCOMMAND commands */
#define SC_MINIMIZE 0x8002
#define SC_MAXIMIZE 0x8003
#define SC_CLOSE 0x8004
#define SC_RESTORE 0x8008

/* Special window handles */
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

/* Window styles */
#define WS_VISIBLE 0x80000000U
/* The sense is inverted: a window without this bit starts enabled. WinEnableWindow changes the bit
   together with the window's enabled flag, so the two stay in step. */
#define WS_DISABLED 0x40000000U

/* Push-button styles */
#define BS_PUSHBUTTON 0x0000U
#define BS_DEFAULT 0x0400U

/* Dialog item IDs */
#define DID_OK 1
#define DID_CANCEL 2

/* Static-text styles */
#define SS_TEXT 0x0001U
#define DT_LEFT 0x0000U
#define DT_CENTER 0x0100U
/* The same bit as BS_DEFAULT. A style's low bits mean something only together with the window's
   kind, which is why lookOf checks for a push button before it tests BS_DEFAULT. */
#define DT_VCENTER 0x0400U

/* Preregistered window classes */
#define WC_FRAME ((PCSZ) "#1")
/* WinRegisterClass refuses names that begin with '#', so a program cannot register a class under
   one of these names. */
#define WC_BUTTON ((PCSZ) "#3")
#define WC_STATIC ((PCSZ) "#5")

/* Frame creation flags */
#define FCF_TITLEBAR 0x00000001U
#define FCF_SYSMENU 0x00000002U
#define FCF_MENU 0x00000004U
#define FCF_SIZEBORDER 0x00000008U
#define FCF_MINBUTTON 0x00000010U
#define FCF_MAXBUTTON 0x00000020U
#define FCF_DLGBORDER 0x00000100U
#define FCF_TASKLIST 0x00000800U
#define FCF_ICON 0x00004000U
#define FCF_ACCELTABLE 0x00008000U
#define FCF_SHELLPOSITION 0x00000400U
#define FCF_HIDEBUTTON 0x01000000U

/* Frame window IDs */
#define FID_CLIENT 0x8008

/* WinSetWindowPos flags */
#define SWP_SIZE 0x0001
/* The flags select which arguments count: without SWP_MOVE, x and y are ignored. Geometry is
   applied before visibility, so SWP_SIZE, SWP_MOVE and SWP_SHOW together (0x000B) place a hidden
   window before it appears. */
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010
#define SWP_ACTIVATE 0x0080
#define SWP_MINIMIZE 0x0400
#define SWP_RESTORE 0x1000

/* System values */
#define SV_CXSCREEN 20
#define SV_CYSCREEN 21

/* Resource types */
#define RT_POINTER 1
#define RT_ACCELTABLE 8

/* Anchor block and message queue */
HAB EXPENTRY WinInitialize(ULONG flOptions);
BOOL EXPENTRY WinTerminate(HAB hab);
HMQ EXPENTRY WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL EXPENTRY WinDestroyMsgQueue(HMQ hmq);

/* Messages */
BOOL EXPENTRY WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
MRESULT EXPENTRY WinDispatchMsg(HAB hab, PQMSG pqmsg);
BOOL EXPENTRY WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* Windows */
BOOL EXPENTRY WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData);
HWND EXPENTRY WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                                 PCSZ pszTitle, ULONG flClientStyle, HMODULE hmod, ULONG idResources,
                                 PHWND phwndClient);
/* WM_CREATE is sent before this returns, so the procedure runs while the caller does not have the
   handle yet. Negative sizes become 0, a null name becomes empty text, and only a frame may have
   the desktop as its parent. */
HWND EXPENTRY WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx,
                              LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData,
                              PVOID pPresParams);
/* WM_DESTROY goes to parents before their children, ahead of the removal of the native windows and
   records. Timers of the whole subtree are dropped too. */
BOOL EXPENTRY WinDestroyWindow(HWND hwnd);
BOOL EXPENTRY WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL EXPENTRY WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
/* Looks at direct children only; where two share an id, the one created first is returned. */
HWND EXPENTRY WinWindowFromID(HWND hwndParent, ULONG id);
/* Returns TRUE even when the state already matches, but WM_ENABLE is sent only on a change. */
BOOL EXPENTRY WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL EXPENTRY WinIsWindowEnabled(HWND hwnd);
BOOL EXPENTRY WinIsWindow(HAB hab, HWND hwnd);
BOOL EXPENTRY WinSetWindowText(HWND hwnd, PCSZ pszText);
/* Returns the procedure it replaces. The caller must keep it and pass on messages it does not
   handle, or the window loses its earlier behaviour. */
PFNWP EXPENTRY WinSubclassWindow(HWND hwnd, PFNWP pfnwp);
LONG EXPENTRY WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

/* Timers */
ULONG EXPENTRY WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL EXPENTRY WinStopTimer(HAB hab, HWND hwnd, ULONG ulTimer);

/* Switch list */
ULONG EXPENTRY WinQuerySwitchList(HAB hab, PSWBLOCK pswblk, ULONG usDataLength);

#ifdef __cplusplus
}

/* Programs lay these records over raw buffers, so a changed field or padding must stop the build
   rather than shift the entries. */
static_assert(sizeof(HWND) == 4 && sizeof(ULONG) == 4, "handles and ULONG are 32 bits");
static_assert(sizeof(SWCNTRL) == 96, "SWCNTRL is 96 bytes");
static_assert(sizeof(SWENTRY) == 100, "SWENTRY is 100 bytes");
static_assert(sizeof(ACCEL) == 6, "ACCEL is 6 bytes");
static_assert(sizeof(ACCELTABLE) - sizeof(ACCEL) == 4, "ACCELTABLE header is 4 bytes");
static_assert(sizeof(MPARAM) == sizeof(void*), "MPARAM is pointer-sized");
#endif

#endif /* PM_PM_H */
