// The reply classifier as a table of codes: the class of each, the class of
// its first digit, and the predicates the client decides by.
#include "inet/reply_class.h"

#include <gtest/gtest.h>

namespace tarvel::inet {
namespace {

using C = ReplyClass;

// One row holds a code, the class ClassifyReply must give it, and the class FirstDigitClass must
// map that class to. For 550 these are FileUnavailable and PermanentNegative.
struct ClassCase {
    int code;
    ReplyClass replyClass;
    ReplyClass firstDigit;
};

TEST(ReplyClass, EachCodeHasOneClass) {
    // The table has codes for every first digit from 1 to 6. The special classes (421, 450, 500,
    // 502, 550) each fold back to the class of their first digit, and 631 and 699 count as
    // PermanentNegative.
    const ClassCase cases[] = {
        {110, C::PositivePreliminary, C::PositivePreliminary},
        {125, C::PositivePreliminary, C::PositivePreliminary},
        {150, C::PositivePreliminary, C::PositivePreliminary},
        {200, C::PositiveCompletion, C::PositiveCompletion},
        {202, C::PositiveCompletion, C::PositiveCompletion},
        {213, C::PositiveCompletion, C::PositiveCompletion},
        {226, C::PositiveCompletion, C::PositiveCompletion},
        {229, C::PositiveCompletion, C::PositiveCompletion},
        {250, C::PositiveCompletion, C::PositiveCompletion},
        {299, C::PositiveCompletion, C::PositiveCompletion},
        {331, C::PositiveIntermediate, C::PositiveIntermediate},
        {350, C::PositiveIntermediate, C::PositiveIntermediate},
        {421, C::ServiceClosing, C::TransientNegative},
        {425, C::TransientNegative, C::TransientNegative},
        {426, C::TransientNegative, C::TransientNegative},
        {450, C::FileBusy, C::TransientNegative},
        {451, C::TransientNegative, C::TransientNegative},
        {452, C::TransientNegative, C::TransientNegative},
        {500, C::NotImplemented, C::PermanentNegative},
        {501, C::PermanentNegative, C::PermanentNegative},
        {502, C::NotImplemented, C::PermanentNegative},
        {504, C::PermanentNegative, C::PermanentNegative},
        {522, C::PermanentNegative, C::PermanentNegative},
        {530, C::PermanentNegative, C::PermanentNegative},
        {550, C::FileUnavailable, C::PermanentNegative},
        {551, C::PermanentNegative, C::PermanentNegative},
        {553, C::PermanentNegative, C::PermanentNegative},
        {631, C::PermanentNegative, C::PermanentNegative},
        {699, C::PermanentNegative, C::PermanentNegative},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.code);
        // The reply text starts with the same code, so the int overload and the FtpReply overload
        // of ClassifyReply are held to one answer.
        const FtpReply reply{c.code, std::to_string(c.code) + " Text.\r\n"};
        EXPECT_EQ(ClassifyReply(c.code), c.replyClass);
        EXPECT_EQ(ClassifyReply(reply), c.replyClass);
        EXPECT_EQ(FirstDigitClass(c.replyClass), c.firstDigit);
        // The two predicates here follow the first-digit class, not the special one. Of the checks
        // below, ClosesConnection holds only for 421, and IsFileUnavailable holds only for 450 and
        // 550.
        EXPECT_EQ(IsPreliminary(reply), c.firstDigit == C::PositivePreliminary);
        EXPECT_EQ(IsPositive(reply), c.firstDigit == C::PositiveCompletion);
        EXPECT_EQ(ClosesConnection(reply), c.code == 421);
        EXPECT_EQ(IsFileUnavailable(c.replyClass), c.code == 450 || c.code == 550);
    }
}

}  // namespace
}  // namespace tarvel::inet
