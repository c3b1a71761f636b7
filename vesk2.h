/*
 * vesk2.h - identifiers of Orvalent Auto Receive, shared by its source and
 * its resource script.
 */
#ifndef VESK2_H
#define VESK2_H

#define ID_MAINWND 256      /* frame window; icon and accelerator table */
#define ID_CANCEL 257       /* Cancel button, and the command it sends */
#define ID_TIMER 258        /* the retry timer */
#define IDM_AUTORECEIVE 119 /* the fax application's automatic-receive command */

#endif /* VESK2_H */
