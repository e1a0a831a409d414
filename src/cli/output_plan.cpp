#include "cli/output_plan.h"

#include <unistd.h>

#include <cerrno>

namespace veilscript::cli {

OutputPlan PlanOutput(const OutputFacts& facts) {
    const auto refuse = [](int error) { return OutputPlan{OutputWay::Refuse, error, -1, false}; };
    // A regular file written through (standard output on a file) gets back what this run wrote.
    const auto through = [&](int fd) { return OutputPlan{OutputWay::Through, 0, fd, facts.regular}; };
    if (facts.dash) {
        return facts.closedStandIn ? refuse(EBADF) : through(STDOUT_FILENO);
    }
    if (facts.lookupError != 0) {
        return refuse(facts.lookupError);
    }
    if (!facts.nameInUse) {
        // What open(O_CREAT) says of "name/".
        return facts.newNameEmpty ? refuse(EISDIR) : OutputPlan{OutputWay::Create, 0, -1, false};
    }
    if (facts.closedStandIn) {
        return refuse(EBADF);
    }
    // The tool's own standard output or error, however it is named: written through the
    // descriptor the tool holds, which the user may write whoever owns the file behind it.
    if (facts.standardFd >= 0) {
        return through(facts.standardFd);
    }
    if (facts.openError != 0) {
        return refuse(facts.openError);
    }
    if (!facts.regular) {
        return OutputPlan{OutputWay::Through, 0, -1, false};
    }
    // Every other name of a file with several sees the result only if it is written into the file.
    if (!facts.replaceableName) {
        return OutputPlan{OutputWay::DirectInPlace, 0, -1, true};
    }
    return OutputPlan{facts.links == 1 ? OutputWay::Replace : OutputWay::StagedInPlace, 0, -1, false};
}

OutputWay FallBack(OutputWay way, OutputSetback setback) {
    switch (way) {
        case OutputWay::Replace:
            // Still made beside the file, where the folder allows, and copied in only when whole.
            return setback == OutputSetback::NoStaging ? OutputWay::DirectInPlace : OutputWay::StagedInPlace;
        case OutputWay::StagedInPlace:
            return setback == OutputSetback::NoStaging ? OutputWay::DirectInPlace : OutputWay::Refuse;
        default:
            return OutputWay::Refuse;
    }
}

}  // namespace veilscript::cli
