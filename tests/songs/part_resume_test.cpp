#include "songs/part_resume.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace kavuro {
namespace {

TEST(PartResume, ReadsBackWhatItWrote) {
    const PartResume resume{
        .address = "http://a.example/s.mp3?x=1", .validator = "\"abc\"", .size = 123456};
    const std::string text = PartResumeText(resume);
    const std::optional<PartResume> read = ReadPartResume(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->address, resume.address);
    EXPECT_EQ(read->validator, resume.validator);
    EXPECT_EQ(read->size, resume.size);
}

// A field that cannot be one line is never written, so that no line of the server's can
// pass for a field of ours.
TEST(PartResume, WritesNothingThatWouldNotReadBack) {
    for (const PartResume& resume : {
             PartResume{.address = "http://a/s.mp3\nsize\t1", .validator = "v", .size = 9},
             PartResume{.address = "http://a/s.mp3", .validator = "\"v\"\r", .size = 9},
             PartResume{.address = "http://a/s.mp3", .validator = "", .size = 9},
             PartResume{.address = "http://a/s.mp3", .validator = "v", .size = 0},
         }) {
        EXPECT_EQ(PartResumeText(resume), "") << resume.address << resume.validator;
    }
}

TEST(PartResume, AnythingButItsOwnTextIsNoResume) {
    const std::string whole = "kavuro-part 1\naddress\thttp://a/s\nvalidator\tv\nsize\t10\n";
    ASSERT_TRUE(ReadPartResume(whole));
    for (const std::string& text : std::initializer_list<std::string>{
             std::string(),
             whole.substr(0, whole.size() - 1),  // torn
             whole.substr(0, whole.size() - 4),
             "kavuro-part 2\naddress\thttp://a/s\nvalidator\tv\nsize\t10\n",
             "kavuro-part 1\nvalidator\tv\naddress\thttp://a/s\nsize\t10\n",
             "kavuro-part 1\naddress\thttp://a/s\nvalidator\tv\nsize\t-1\n",
             "kavuro-part 1\naddress\thttp://a/s\nvalidator\tv\nsize\t0\n",
             "kavuro-part 1\naddress\thttp://a/s\nvalidator\tv\nsize\t99999999999999999999999\n",
             "kavuro-part 1\naddress\thttp://a/s\nvalidator\t\nsize\t10\n",
             whole + "more\tstuff\n",
         }) {
        EXPECT_FALSE(ReadPartResume(text)) << text;
    }
}

}  // namespace
}  // namespace kavuro
