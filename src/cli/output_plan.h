#pragma once

#include <sys/types.h>

namespace veilscript::cli {

// What the kernel told about the place -o names (or "-"), in the order it was asked: the name
// looked up without following a link, then what the path resolves to, then the file opened as
// the shell's > opens it. A fact not asked for keeps its default.
struct OutputFacts {
    bool dash = false;             // "-": standard output itself
    int lookupError = 0;           // the name could not be looked up (other than "not there")
    bool nameInUse = true;         // false: nothing of that name, not even a link
    bool newNameEmpty = false;     // "dir/" for a name not in use
    bool closedStandIn = false;    // a standard descriptor closed at start, under another name
    int standardFd = -1;           // the tool's own standard output (1) or error (2) that it is
    int openError = 0;             // the open that > makes failed
    bool regular = false;          // of what was opened, or of standard output for "-"
    nlink_t links = 1;             // its hard links
    bool replaceableName = false;  // a folder and name that name this very file were found
};

enum class OutputWay {
    Refuse,         // with the error given
    Through,        // written through a descriptor, as > writes
    Create,         // a new file, made unnamed and named when whole
    Replace,        // made beside the file and renamed over it when whole
    StagedInPlace,  // made beside the file and copied into it when whole
    DirectInPlace,  // the file cut to nothing and written, as > does
};

struct OutputPlan {
    OutputWay way = OutputWay::Refuse;
    int error = 0;
    // For Through: the descriptor, when it is a standard one (else the one opened).
    int fd = -1;
    // Whether a failure takes back what this run wrote into the file itself.
    bool tracksTail = false;
};

// Where the bytes go, from what the descriptor is.
OutputPlan PlanOutput(const OutputFacts& facts);

// What the kernel may still refuse while a plan is carried out.
enum class OutputSetback {
    NoStaging,          // no file can be made in the folder
    AttributesRefused,  // the new file cannot take the old one's owner, group, mode or ACL
    RenameRefused,      // the folder lets the run make files but not replace this one (a sticky folder)
};

// The way to go on after a setback; Refuse when there is none.
OutputWay FallBack(OutputWay way, OutputSetback setback);

}  // namespace veilscript::cli
