#pragma once
// Setting up the data folder at start-up, before any window: the folders the
// client creates, stale temporary files, the association code and the
// scratch file temp/temp.zelk.
#include <string>

#include "common/AppDir.h"

namespace zelk {

struct DataFolderSetup {
    bool ok = false;              // false: the client cannot run (temp/temp.zelk not created)
    int firstFreeTempNumber = 1;  // first n without a temp/<n>.tmp
    std::string associationId;    // sent with service requests
};

// Creates User, MyBook, Download, temp and Noise, removes the stale
// temp/<n>.tmp files and unfinished writes of an earlier run, reads the association code and
// creates the empty temp/temp.zelk.
DataFolderSetup prepareDataFolders(const AppDir& appDir);

// Deletes temp/1.tmp, temp/2.tmp ... as long as they exist and returns the
// first number whose file is absent afterwards. A file that cannot be deleted
// is stepped over.
int removeStaleTempFiles(const AppDir& appDir);

// Removes the "*.part" files an interrupted save or conversion left in User,
// Download, lib, MyBook and Noise (every save writes one and renames it over
// the old file only when complete, so such a file is never the only copy).
// Returns how many were removed.
int removeUnfinishedWrites(const AppDir& appDir);

// The first line of lib/owner.zelk (GBK, without its line break); "0000"
// without the file.
std::string readAssociationId(const AppDir& appDir);

// One client per data folder: the lock on "instance.lock" in the folder,
// taken before the start-up clean-up, so that a second start never removes
// the part file of a save the first one is making. Held until destroyed (the
// system drops it when the process ends, so a crash leaves no stale lock).
class DataFolderLock {
public:
    enum class State {
        Held,         // this client holds it
        HeldElsewhere,  // another client of this folder runs
        Unavailable,  // the lock file cannot be made (a read-only folder): nobody can hold it
    };
    explicit DataFolderLock(const AppDir& appDir);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    State state() const { return state_; }

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
};

}  // namespace zelk
