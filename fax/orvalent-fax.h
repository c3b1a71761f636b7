/*
 * orvalent-fax.h - identifiers of the Orvalent fax window, shared by its
 * source and its resource script.
 */
#ifndef ORVALENT_FAX_H
#define ORVALENT_FAX_H

#define ID_FAXWND 300        /* frame window; accelerator table */
#define ID_STATUS 301        /* the status line */
#define IDM_AUTORECEIVE 119  /* automatic receive: the menu command, and its button */

#endif /* ORVALENT_FAX_H */
