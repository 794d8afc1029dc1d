// What a reply tells the client, by its code. RFC 959, 4.2: the first digit
// gives the class of every reply; a few codes also carry a meaning of their
// own that decides what the client does next (RFC 959, 4.2.1 groups them by
// function and 4.2.2 lists them), and those are classed by that meaning.
// Every decision on a reply code goes through ClassifyReply.
#pragma once

#include "inet/reply_parser.h"

namespace tarvel::inet {

enum class ReplyClass {
    // RFC 959, 4.2, by the first digit:
    PositivePreliminary,   // 1yz: the action has started; another reply follows
    PositiveCompletion,    // 2yz: the action is done
    PositiveIntermediate,  // 3yz: accepted, another command is awaited (331, 350)
    TransientNegative,     // 4yz: not done; the same command may succeed later
    // 5yz: not done, and not to be asked again as it is. RFC 959 defines no
    // first digit beyond 5; a 6yz is no reply this client asked for, and
    // counts here too.
    PermanentNegative,

    // RFC 959, 4.2.2, codes with a meaning of their own:
    // 421, service not available: the server is closing the control
    // connection, whatever command it answers.
    ServiceClosing,
    // 450 (4yz) and 550 (5yz), file unavailable: the file is busy, not
    // found or not accessible. Either way the file named is not there to act on.
    FileBusy,
    FileUnavailable,
    // 500 (command unrecognised) and 502 (command not implemented): the
    // server does not have the command at all. Not 501 or 504, which refuse
    // the command's argument; the command itself may serve another.
    NotImplemented,
};

constexpr ReplyClass ClassifyReply(int code) {
    switch (code) {
    case 421: return ReplyClass::ServiceClosing;
    case 450: return ReplyClass::FileBusy;
    case 550: return ReplyClass::FileUnavailable;
    case 500:
    case 502: return ReplyClass::NotImplemented;
    default: break;
    }
    switch (code / 100) {
    case 1: return ReplyClass::PositivePreliminary;
    case 2: return ReplyClass::PositiveCompletion;
    case 3: return ReplyClass::PositiveIntermediate;
    case 4: return ReplyClass::TransientNegative;
    default: return ReplyClass::PermanentNegative;
    }
}

constexpr ReplyClass ClassifyReply(const FtpReply& reply) { return ClassifyReply(reply.code); }

// The first digit's class (RFC 959, 4.2) of any class.
constexpr ReplyClass FirstDigitClass(ReplyClass replyClass) {
    switch (replyClass) {
    case ReplyClass::ServiceClosing:
    case ReplyClass::FileBusy: return ReplyClass::TransientNegative;
    case ReplyClass::FileUnavailable:
    case ReplyClass::NotImplemented: return ReplyClass::PermanentNegative;
    default: return replyClass;
    }
}

// 450 or 550: the file named is not there to act on, for now or for good.
constexpr bool IsFileUnavailable(ReplyClass replyClass) {
    return replyClass == ReplyClass::FileBusy || replyClass == ReplyClass::FileUnavailable;
}

// A positive preliminary reply (1yz): the final one is still to come.
constexpr bool IsPreliminary(const FtpReply& reply) { return ClassifyReply(reply) == ReplyClass::PositivePreliminary; }

// A positive completion reply (2yz).
constexpr bool IsPositive(const FtpReply& reply) { return ClassifyReply(reply) == ReplyClass::PositiveCompletion; }

// 421: the server is closing the control connection (ServiceClosing).
constexpr bool ClosesConnection(const FtpReply& reply) { return ClassifyReply(reply) == ReplyClass::ServiceClosing; }

}  // namespace tarvel::inet
