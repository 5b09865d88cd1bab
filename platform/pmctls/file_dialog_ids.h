// The window ids of the file dialog's items (OK and Cancel are DID_OK and
// DID_CANCEL), for code that drives the dialog.
#pragma once

enum : unsigned short {
  FILEDLG_ID_NAME_LABEL = 200,
  FILEDLG_ID_NAME = 201,
  FILEDLG_ID_DIRECTORY = 202,
  FILEDLG_ID_DIRS_LABEL = 203,
  FILEDLG_ID_DIRS = 204,
  FILEDLG_ID_FILES_LABEL = 205,
  FILEDLG_ID_FILES = 206,
};
