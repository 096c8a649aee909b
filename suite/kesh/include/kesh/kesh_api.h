#pragma once
// The C interface of libKesh.so, the suite's remote-access library: export of a DVR's
// recordings (AVI files or a self-extracting package) and its remote set-up view.
// Programs bind it by name at run time; every call returns an int, 0 for success,
// unless its comment says otherwise. Texts are UTF-8.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Notification callback: (context given to kesh_set_cb, code, value). It is called on a
// thread of the library, never on the caller's thread, and must not block for long.
// A negative value reports an error; kesh_get_reason then tells why.
typedef int (*KeshNotifyFn)(void* context, int cb_type, int value);

// One recording date: year, month (1-12), day, then fields of the library:
// [3] channels with recordings that day (bit i = channel i+1, all search modes),
// [4] search modes with recordings (bit m = mode m), [5] position in the DVR's day
// list, [6] always 0.
typedef struct KeshDateRecord {
    int32_t field[7];
} KeshDateRecord;

enum {
    NotifyConnect = 0x10001,         // 0 = connected
    NotifyDisconnect = 0x10002,      // 0 = normal end
    NotifySetupLoad = 0x40001,       // the set-up view shows the DVR
    NotifyBackupBegin = 0x50001,     // total units (files)
    NotifyBackupEnd = 0x50002,       // 0 = complete, 1 = stopped on request
    NotifyDateList = 0x50003,        // number of date records
    NotifyBackupProgress = 0x50004,  // current unit, counted from 1
    NotifyEstimateBegin = 0x50005,   // total units (files)
    NotifyEstimateEnd = 0x50006,     // 0 = size ready
    NotifyEstimateSize = 0x50007,    // MB counted so far
};

// Export kinds of kesh_backup_new.
enum { KeshKindAvi = 1, KeshKindPackage = 2 };

// Results of the calls that a caller may want to tell apart (0 = success).
enum {
    KeshErrArgument = -1,      // a value that the call does not take
    KeshErrState = -2,         // not now (not connected, nothing chosen, ...)
    KeshErrTargetExists = -3,  // kesh_backup_start: the package file exists already
};

int kesh_init(void);
int kesh_exit(void);

// Handles are positive; 0 or less means no handle was made.
int kesh_backup_new(int reserved, int kind);
int kesh_setup_new(int reserved);

int kesh_set_cb(int handle, KeshNotifyFn fn, void* context);
// timeoutSeconds bounds the connect and the login answer of each link.
int kesh_set_login(int handle, const char* address, int port, const char* user,
                   const char* password, int timeoutSeconds);
int kesh_backup_connect(int handle);
int kesh_setup_connect(int handle);
int kesh_connected(int handle);  // nonzero while connected
// Copies the reason of the last failure (NUL-terminated, cut to size); 0 when copied.
int kesh_get_reason(int handle, char* buffer, int size);

int kesh_backup_num_date(int handle);  // number of date records
int kesh_backup_get_time(int handle, int index, KeshDateRecord* record);
int kesh_backup_set_cam(int handle, uint32_t channelBits, int reserved);
int kesh_backup_set_from(int handle, int dateIndex, int secondsAfterMidnight);
int kesh_backup_set_to(int handle, int dateIndex, int secondsAfterMidnight);
// Kind 1: a folder (created when missing); kind 2: the package file to write.
int kesh_backup_set_name(int handle, const char* path);
// Whether the next kesh_backup_start may replace a package file that has the target's
// name: 0 (the default again after every start) refuses to start with
// KeshErrTargetExists, 1 replaces it once the new package is complete. AVI files of
// the same name in a target folder are replaced by whole new copies only, without asking.
int kesh_backup_set_replace(int handle, int replace);
int kesh_backup_esti(int handle);
int kesh_backup_start(int handle);
// Estimated size in bytes of the last estimation, in *size.
int kesh_backup_get_range(int handle, int r1, int r2, int r3, int r4, double* size);
// Path of the file being (or last) written; after a stop, what is left for the caller
// to keep or delete (empty when nothing is left).
int kesh_backup_get_name(int handle, char* buffer, int size);
int kesh_backup_stop(int handle);
int kesh_backup_disconnect(int handle);
int kesh_backup_delete(int handle);

// `window` is a QWidget* of the caller; the set-up view is created inside it. The four
// geometry values are ignored (-1 = fill the window).
int kesh_setup_set_wnd(int handle, void* window, int x, int y, int width, int height);
int kesh_setup_disconnect(int handle);
int kesh_setup_delete(int handle);

#ifdef __cplusplus
}
#endif
