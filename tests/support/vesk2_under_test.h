// vesk2_under_test.h - the utility's own functions and globals, for tests and fuzz targets that
// link vesk2.cpp compiled with its entry point renamed (main=vesk2Main).
#pragma once

#include "pm/pm.h"
#include "vesk2.h"

int vesk2Main(int argc, char* argv[], char* envp[]);
extern HAB hab;
extern HWND hwndClient;
extern ULONG ulTimerId;
void sendAutoReceive(void);
MRESULT EXPENTRY vesk2WindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
