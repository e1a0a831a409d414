/*
 * Checks two decisions as pure tables, with no file opened or written: PlanOutput turns a set of
 * facts about a destination into a plan, and FallBack turns a way that failed plus the setback
 * into the next way to try. Rows of the first table are built through Facts, which edits a default
 * OutputFacts. The ways a plan can name in the first test are the ones the second test starts
 * from, apart from Refuse, which is where its chains end.
 */
#include "cli/output_plan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using veilscript::cli::FallBack;
using veilscript::cli::OutputFacts;
using veilscript::cli::OutputPlan;
using veilscript::cli::OutputSetback;
using veilscript::cli::OutputWay;
using veilscript::cli::PlanOutput;

// Starts from the default OutputFacts, so a row sets just the facts that matter to it and leans on
// the defaults for the rest; changing a default can change what many rows test. The parameter is a
// plain function pointer, so the lambdas passed in cannot capture.
OutputFacts Facts(void (*set)(OutputFacts&)) {
    OutputFacts facts;
    set(facts);
    return facts;
}

// Every kind of place -o can name, as the kernel describes it, and what is done with it.
TEST(OutputPlan, WhatTheDescriptorIsDecidesWhereTheBytesGo) {
    struct PlanCase {
        std::string name;
        OutputFacts facts;
        OutputWay way;
        // An errno value in the Refuse rows and 0 in the others.
        int error;
        // The descriptor to write through when it is already a standard one, otherwise -1, even
        // for a Through row such as the terminal.
        int fd;
        bool tracksTail;
    };
    const std::vector<PlanCase> cases{
        {"- on a pipe", Facts([](OutputFacts& f) { f.dash = true; }), OutputWay::Through, 0, STDOUT_FILENO,
         false},
        {"- on a file (>> log)", Facts([](OutputFacts& f) {
             f.dash = true;
             f.regular = true;
         }),
         OutputWay::Through, 0, STDOUT_FILENO, true},
        {"- closed at start (>&-)", Facts([](OutputFacts& f) {
             // Closed at start outweighs the dash: the plan is EBADF with fd -1, not Through on
             // STDOUT_FILENO.
             f.dash = true;
             f.closedStandIn = true;
         }),
         OutputWay::Refuse, EBADF, -1, false},
        {"a name that cannot be looked up", Facts([](OutputFacts& f) { f.lookupError = ENOTDIR; }),
         OutputWay::Refuse, ENOTDIR, -1, false},
        {"a name not in use", Facts([](OutputFacts& f) { f.nameInUse = false; }), OutputWay::Create, 0, -1,
         false},
        {"dir/ not in use", Facts([](OutputFacts& f) {
             f.nameInUse = false;
             f.newNameEmpty = true;
         }),
         OutputWay::Refuse, EISDIR, -1, false},
        {"/dev/stdout when it was closed at start", Facts([](OutputFacts& f) { f.closedStandIn = true; }),
         OutputWay::Refuse, EBADF, -1, false},
        {"/dev/stdout on a file", Facts([](OutputFacts& f) {
             // Two links would give StagedInPlace for an ordinary name, as in a later row; here
             // the standard descriptor decides first, so the plan stays Through.
             f.standardFd = STDOUT_FILENO;
             f.regular = true;
             f.links = 2;
         }),
         OutputWay::Through, 0, STDOUT_FILENO, true},
        {"the file standard error goes to", Facts([](OutputFacts& f) { f.standardFd = STDERR_FILENO; }),
         OutputWay::Through, 0, STDERR_FILENO, false},
        {"a file > may not open", Facts([](OutputFacts& f) { f.openError = EACCES; }), OutputWay::Refuse,
         EACCES, -1, false},
        {"a terminal, pipe or device", Facts([](OutputFacts& f) { f.regular = false; }), OutputWay::Through,
         0, -1, false},
        {"a file with one name", Facts([](OutputFacts& f) {
             f.regular = true;
             f.links = 1;
             f.replaceableName = true;
         }),
         OutputWay::Replace, 0, -1, false},
        {"a file with two names", Facts([](OutputFacts& f) {
             f.regular = true;
             f.links = 2;
             f.replaceableName = true;
         }),
         OutputWay::StagedInPlace, 0, -1, false},
        {"a file whose name only the kernel knows", Facts([](OutputFacts& f) {
             // Differs from the Replace row in replaceableName alone, which shows that one link is
             // not enough to replace a file.
             f.regular = true;
             f.links = 1;
             f.replaceableName = false;
         }),
         OutputWay::DirectInPlace, 0, -1, true},
    };
    for (const auto& c : cases) {
        const OutputPlan plan = PlanOutput(c.facts);
        EXPECT_EQ(plan.way, c.way) << c.name;
        EXPECT_EQ(plan.error, c.error) << c.name;
        EXPECT_EQ(plan.fd, c.fd) << c.name;
        EXPECT_EQ(plan.tracksTail, c.tracksTail) << c.name;
    }
}

// What the kernel may refuse while a plan is carried out, and the way that is left: never a way
// that needs what was just refused, and a new file has no other.
TEST(OutputPlan, EachSetbackLeavesTheNextSafestWay) {
    struct FallBackCase {
        OutputWay way;
        OutputSetback setback;
        OutputWay next;
    };
    // Followed row to row, a refused rename takes Replace to StagedInPlace and a second one to
    // Refuse. NoStaging takes Replace straight to DirectInPlace, because StagedInPlace would need
    // staging too.
    const std::vector<FallBackCase> cases{
        {OutputWay::Replace, OutputSetback::NoStaging, OutputWay::DirectInPlace},
        {OutputWay::Replace, OutputSetback::AttributesRefused, OutputWay::StagedInPlace},
        {OutputWay::Replace, OutputSetback::RenameRefused, OutputWay::StagedInPlace},
        {OutputWay::StagedInPlace, OutputSetback::NoStaging, OutputWay::DirectInPlace},
        {OutputWay::StagedInPlace, OutputSetback::RenameRefused, OutputWay::Refuse},
        {OutputWay::Create, OutputSetback::NoStaging, OutputWay::Refuse},
        {OutputWay::Create, OutputSetback::RenameRefused, OutputWay::Refuse},
        {OutputWay::DirectInPlace, OutputSetback::NoStaging, OutputWay::Refuse},
        {OutputWay::Through, OutputSetback::NoStaging, OutputWay::Refuse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FallBack(c.way, c.setback), c.next)
            << static_cast<int>(c.way) << " after " << static_cast<int>(c.setback);
    }
}

}  // namespace
