/*
 * Checks how rating, colour label and keywords from an XMP packet are filled into a Photo, and how
 * sidecar files beside originals are found and reported. The first half feeds packets held in
 * memory to XMP::merged, which returns a Photo or throws; refusal() turns either outcome into a
 * string that one table can compare. The second half writes files into the fixture's dir and reads
 * the rows of XMP::preview, where a bad sidecar becomes a row message instead of an exception.
 * Messages are compared as exact Chinese strings, so rewording one in the reader means changing it
 * here too.
 */
#include "ostrel/intake/XMP.hpp"

#include "fixtures/Sidecars.hpp"
#include "fixtures/TempDir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <stop_token>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using fixtures::SidecarMarks;
using ostrel::OstrelError;
using ostrel::Photo;
using ostrel::XMP;

// Reduces a merge to one string: the OstrelError message, "parse error", or "accepted" when
// nothing is thrown. The first matching handler wins, so the "parse error" cases depend on
// ParseError not being an OstrelError.
std::string refusal(const Photo& photo, const std::string& packet) {
  try {
    XMP::merged(photo, packet);
  } catch (const OstrelError& error) {
    return error.message;
  } catch (const XMP::ParseError&) {
    return "parse error";
  }
  return "accepted";
}

SidecarMarks labelled(std::string label) {
  SidecarMarks marks;
  marks.label = std::move(label);
  return marks;
}

// --- The packet: ratings, labels and keywords
// ------------------------------------------------------

TEST(XMPTest, RatingIsADecimalIntegerFromOneToFive) {
  // An expected 0 means the text was rejected, because 0 is also what an unrated Photo holds.
  // Surrounding space, one plus sign and leading zeros pass; "+-2" guards against dropping the
  // plus and then reading a signed number, and the twenty-digit value does not fit in 64 bits, so
  // overflow must end as 0 too.
  const struct {
    const char* written;
    int expected;
  } cases[] = {{"5", 5},       {"1", 1},
               {"+4", 4},      {" 3\n", 3},
               {"004", 4},     {"4.0", 0},
               {"0", 0},       {"-1", 0},
               {"6", 0},       {"", 0},
               {"three", 0},   {"+-2", 0},
               {"2 stars", 0}, {"99999999999999999999", 0}};
  for (const auto& item : cases) {
    for (const bool asElement : {false, true}) {
      auto marks = SidecarMarks::rated(item.written);
      marks.asElements = asElement;
      EXPECT_EQ(XMP::merged(Photo(), fixtures::xmpSidecar(marks)).rating, item.expected)
          << '"' << item.written << "\" element " << asElement;
    }
  }
}

TEST(XMPTest, FirstValidRatingWinsAndNeverOverwritesOrEditedFields) {
  // The 0 is no valid rating, so the search moves on to the next description, takes 2 and leaves
  // the 4 unused.
  const auto packet = fixtures::xmpPacket({fixtures::xmpDescription(SidecarMarks::rated("0")),
                                           fixtures::xmpDescription(SidecarMarks::rated("2")),
                                           fixtures::xmpDescription(SidecarMarks::rated("4"))});
  EXPECT_EQ(XMP::merged(Photo(), packet).rating, 2);

  Photo rated;
  rated.rating = 3;
  EXPECT_EQ(XMP::merged(rated, fixtures::xmpSidecar(SidecarMarks::rated("5"))).rating, 3);

  // The rating is still 0 here, but being listed in editedFields makes that 0 a deliberate value
  // which the packet may not fill.
  Photo edited;
  edited.editedFields.insert("rating");
  EXPECT_EQ(XMP::merged(edited, fixtures::xmpSidecar(SidecarMarks::rated("5"))).rating, 0);
}

TEST(XMPTest, AttributeComesBeforeElementAndOnlyTheFirstElementCounts) {
  const std::string bothForms = R"(<rdf:Description xmp:Rating="2" xmp:Label="Blue">
      <xmp:Rating>5</xmp:Rating><xmp:Label>Red</xmp:Label></rdf:Description>)";
  const auto merged = XMP::merged(Photo(), fixtures::xmpPacket({bothForms}));
  EXPECT_EQ(merged.rating, 2);
  EXPECT_EQ(merged.color, "Blue");

  // Within one description the first element decides even when its text is unusable: "x" gives no
  // rating and the 4 behind it is not tried. This differs from separate descriptions, where a bad
  // value lets the next one speak.
  const std::string twoElements = R"(<rdf:Description>
      <xmp:Rating>x</xmp:Rating><xmp:Rating>4</xmp:Rating></rdf:Description>)";
  EXPECT_EQ(XMP::merged(Photo(), fixtures::xmpPacket({twoElements})).rating, 0);
}

TEST(XMPTest, LabelIsTakenAsWrittenOnlyWhenEmptyAndUnedited) {
  // Outer spaces are trimmed, but the word itself is kept: "Rot" is not translated to a known
  // colour name.
  EXPECT_EQ(XMP::merged(Photo(), fixtures::xmpSidecar(labelled(" Red "))).color, "Red");
  EXPECT_EQ(XMP::merged(Photo(), fixtures::xmpSidecar(labelled("Rot"))).color, "Rot");

  Photo labelledPhoto;
  labelledPhoto.color = "Green";
  EXPECT_EQ(XMP::merged(labelledPhoto, fixtures::xmpSidecar(labelled("Red"))).color, "Green");

  Photo edited;
  edited.editedFields.insert("color");
  EXPECT_EQ(XMP::merged(edited, fixtures::xmpSidecar(labelled("Red"))).color, "");

  // 128 characters (each "é" written decomposed is one character of two code points) pass.
  std::string longest;
  // The loop yields 128 characters, 256 code points and 384 bytes, so a limit counted in code
  // points or bytes would wrongly drop this label.
  for (int i = 0; i < 128; ++i) {
    longest += "e\u0301";
  }
  EXPECT_EQ(XMP::merged(Photo(), fixtures::xmpSidecar(labelled(longest))).color, longest);
  // With 129 characters the whole label is dropped, not shortened.
  EXPECT_EQ(XMP::merged(Photo(), fixtures::xmpSidecar(labelled(longest + "x"))).color, "");
}

TEST(XMPTest, KeywordsAreTrimmedDeduplicatedAndSortedOnlyWhenSomethingIsAdded) {
  Photo photo;
  // Stored out of order and with a duplicate on purpose, to show when the merge rewrites the list
  // and when it leaves it alone.
  photo.keywords = {"zebra", "Alpha", "zebra"};
  // Blank entries vanish, " beach " and "beach" become one, and 256 characters is the longest
  // keyword kept, so the 257 k's are dropped without an error. Since beach and the m's are new,
  // the list is rebuilt sorted and the stored second "zebra" disappears.
  const auto packet = fixtures::xmpSidecar(SidecarMarks::tagged(
      {" beach ", "beach", "", " \n\t", "zebra", std::string(257, 'k'), std::string(256, 'm')}));
  EXPECT_EQ(XMP::merged(photo, packet).keywords,
            (std::vector<std::string>{"Alpha", "beach", std::string(256, 'm'), "zebra"}));

  // Nothing new: the stored order and duplicates stay.
  const auto nothingNew = fixtures::xmpSidecar(SidecarMarks::tagged({"zebra", " Alpha"}));
  EXPECT_EQ(XMP::merged(photo, nothingNew).keywords, photo.keywords);

  // Canonically equivalent spellings are one keyword.
  Photo composed;
  // The photo holds é as one code point and the packet as e plus a combining accent. They count as
  // equal, so nothing is added and the stored spelling survives.
  composed.keywords = {"caf\u00e9"};
  EXPECT_EQ(
      XMP::merged(composed, fixtures::xmpSidecar(SidecarMarks::tagged({"cafe\u0301"}))).keywords,
      composed.keywords);

  Photo edited;
  edited.editedFields.insert("keywords");
  EXPECT_TRUE(XMP::merged(edited, packet).keywords.empty());
}

TEST(XMPTest, OnlyBagListsUnderSubjectAreRead) {
  // Five lists, one of them usable. Seq and Alt are the wrong containers, dc:title is the wrong
  // property, and the last dc:subject sits inside x:other instead of directly under the
  // description. The text of the nested b element is joined to its surroundings, giving "bagged
  // bold".
  const std::string description = R"(<rdf:Description>
      <dc:subject><rdf:Seq><rdf:li>ordered</rdf:li></rdf:Seq></dc:subject>
      <dc:subject><rdf:Alt><rdf:li>alternative</rdf:li></rdf:Alt></dc:subject>
      <dc:subject><rdf:Bag><rdf:li>bagged <b xmlns="urn:x">bold</b></rdf:li></rdf:Bag></dc:subject>
      <dc:title><rdf:Bag><rdf:li>title</rdf:li></rdf:Bag></dc:title>
      <x:other xmlns:x="urn:x"><dc:subject><rdf:Bag><rdf:li>deep</rdf:li></rdf:Bag></dc:subject></x:other>
    </rdf:Description>)";
  EXPECT_EQ(XMP::merged(Photo(), fixtures::xmpPacket({description})).keywords,
            (std::vector<std::string>{"bagged bold"}));
}

TEST(XMPTest, TooManyKeywordsRefuseThePacket) {
  Photo photo;
  // Ten keywords of the photo's own, different from those brought below, so the limit is seen to
  // apply to the merged list: 10 + 4086 = 4096.
  for (int i = 0; i < 10; ++i) {
    photo.keywords.push_back(std::string("own").append(std::to_string(i)));
  }
  std::vector<std::string> brought;
  for (int i = 0; i < 4086; ++i) {
    brought.push_back(std::string("k").append(std::to_string(i)));
  }
  EXPECT_EQ(XMP::merged(photo, fixtures::xmpSidecar(SidecarMarks::tagged(brought))).keywords.size(),
            4096u);
  // The 4097th keyword makes the merge throw; the list is not cut to the limit.
  brought.push_back("one-too-many");
  EXPECT_EQ(refusal(photo, fixtures::xmpSidecar(SidecarMarks::tagged(brought))), "关键词过多");
}

TEST(XMPTest, NamesMatchByNamespaceNotPrefix) {
  // The prefixes r and basic are unusual but bound to the usual URIs, so the rating counts. The
  // next packet is the reverse: the familiar xmp prefix bound to a foreign URI is ignored without
  // an error.
  const std::string otherPrefix =
      R"(<?xml version="1.0"?><r:RDF xmlns:r="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
      xmlns:basic="http://ns.adobe.com/xap/1.0/"><r:Description basic:Rating="4"/></r:RDF>)";
  EXPECT_EQ(XMP::merged(Photo(), otherPrefix).rating, 4);

  const std::string wrongNamespace =
      R"(<?xml version="1.0"?><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
      xmlns:xmp="urn:not-xmp"><rdf:Description xmp:Rating="4"/></rdf:RDF>)";
  EXPECT_EQ(XMP::merged(Photo(), wrongNamespace).rating, 0);
}

TEST(XMPTest, RdfElementMustBeTheRootOrItsChild) {
  const std::string rootIsRdf = R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
      xmlns:xmp="http://ns.adobe.com/xap/1.0/"><rdf:Description xmp:Rating="5"/></rdf:RDF>)";
  EXPECT_EQ(XMP::merged(Photo(), rootIsRdf).rating, 5);

  // Here rdf:RDF is a grandchild of the root, one level too deep, and is treated like a document
  // without RDF.
  const std::string deeper = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><x:inner>
      <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
      xmlns:xmp="http://ns.adobe.com/xap/1.0/"><rdf:Description xmp:Rating="5"/></rdf:RDF>
      </x:inner></x:xmpmeta>)";
  EXPECT_EQ(refusal(Photo(), deeper), "缺少 XMP 数据");
  EXPECT_EQ(refusal(Photo(), "<plain/>"), "缺少 XMP 数据");
}

TEST(XMPTest, HostileOrForeignPacketsAreRefused) {
  const auto valid = fixtures::xmpSidecar(SidecarMarks::rated("4"));
  // The nesting is closed again below so that the text is well-formed. The expected answer is "no
  // XMP data", which means the reader must get through 200,000 levels without exhausting the
  // stack.
  std::string deep;
  for (int i = 0; i < 200'000; ++i) {
    deep += "<a>";
  }
  for (int i = 0; i < 200'000; ++i) {
    deep += "</a>";
  }
  // The expected text shows which stage refuses. The unsupported-content message comes from checks
  // on the raw text: an ENTITY marker or a foreign encoding declaration counts even inside a
  // comment or before the XML begins. "encoding" placed after the closing ?> is no part of a
  // declaration, so that packet passes these checks and fails in the parser. The UTF-8 name
  // matches in either case and either quote style, and sizeLimit itself is still accepted.
  const struct {
    std::string name;
    std::string packet;
    std::string expected;
  } cases[] = {
      {"billion laughs", fixtures::billionLaughsPacket(), "不支持的 XMP 内容"},
      {"external entity", fixtures::externalEntityPacket("/etc/passwd"), "不支持的 XMP 内容"},
      {"entity without doctype", "<!ENTITY a 'b'>" + valid, "不支持的 XMP 内容"},
      {"zero byte", valid + std::string(1, '\0'), "不支持的 XMP 内容"},
      {"invalid UTF-8", valid + "<!-- \xC3\x28 -->", "不支持的 XMP 内容"},
      {"UTF-16", fixtures::xmpPacketDeclaring("UTF-16"), "不支持的 XMP 内容"},
      {"ISO-8859-1", fixtures::xmpPacketDeclaring("ISO-8859-1", '\''), "不支持的 XMP 内容"},
      {"UTF-8 with a suffix", fixtures::xmpPacketDeclaring("utf-8x"), "不支持的 XMP 内容"},
      {"declaration later in a comment", valid + "<!-- <?xml\tencoding = 'latin1' -->",
       "不支持的 XMP 内容"},
      {"too large", fixtures::paddedPacket(XMP::sizeLimit + 1), "不支持的 XMP 内容"},
      {"deep nesting", deep, "缺少 XMP 数据"},
      {"syntax error", valid.substr(0, valid.size() / 2), "parse error"},
      {"unbound prefix", "<a:b/>", "parse error"},
      {"empty", "", "parse error"},
      {"UTF-8 in capitals", fixtures::xmpPacketDeclaring("UTF-8"), "accepted"},
      {"utf-8 in single quotes", fixtures::xmpPacketDeclaring("utf-8", '\''), "accepted"},
      {"no encoding", R"(<?xml version="1.0"?>)" + valid.substr(valid.find('\n')), "accepted"},
      {"encoding after the question mark", valid + "<?xml version='1.0'?> encoding='x'",
       "parse error"},
      {"exactly the limit", fixtures::paddedPacket(XMP::sizeLimit), "accepted"},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(refusal(Photo(), item.packet), item.expected) << item.name;
  }
}

// --- Sidecars beside originals ------------------------------------------------------------------

class XMPSidecarTest : public testing::Test {
protected:
  // A catalogued original (its content does not matter to the sidecar reader).
  Photo original(const std::string& name) { return Photo(dir.write(name, "original " + name)); }

  // Previews one photo while the library decides which other photos share its base name. The
  // overload below passes the photo as its own library, so it has no companions.
  XMP::Row row(const Photo& photo, const std::vector<Photo>& library) {
    const auto rows = XMP::preview({photo}, library);
    EXPECT_EQ(rows.size(), 1u);
    return rows.front();
  }
  XMP::Row row(const Photo& photo) { return row(photo, {photo}); }

  // GoogleTest builds a new fixture object for each test, so every test works with its own dir.
  fixtures::TempDir dir;
};

TEST_F(XMPSidecarTest, RawOwnsTheSharedSidecarItsCompanionsDoNot) {
  const Photo raw = original("IMG_1.CR2");
  const Photo jpeg = original("IMG_1.JPG");
  // IMG_1.xmp could belong to either file, since both share the base name; the single raw file
  // gets it.
  const auto sidecar = dir.write("IMG_1.xmp", fixtures::xmpSidecar(SidecarMarks::rated("4")));

  const auto rows = XMP::preview({raw, jpeg}, {raw, jpeg});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].message, "4 星");
  ASSERT_TRUE(rows[0].update);
  EXPECT_EQ(rows[0].update->rating, 4);
  EXPECT_EQ(rows[0].sidecar, sidecar);
  EXPECT_EQ(rows[0].id(), raw.id);
  // The companion's row still names the sidecar it was denied, but carries no update to apply.
  EXPECT_EQ(rows[1].message, "同名原片，已跳过");
  EXPECT_EQ(rows[1].sidecar, sidecar);
  EXPECT_FALSE(rows[1].update);

  // A sidecar named after the full file name belongs to the JPEG alone, so it beats the shared
  // one: the row shows Red and none of the four stars.
  const auto own = dir.write("IMG_1.JPG.xmp", fixtures::xmpSidecar(labelled("Red")));
  const auto jpegRow = row(jpeg, {raw, jpeg});
  EXPECT_EQ(jpegRow.sidecar, own);
  EXPECT_EQ(jpegRow.message, "Red");
}

TEST_F(XMPSidecarTest, CompanionsWithoutARawAreAllSkipped) {
  // Two groups without a clear owner: IMG_2 has no raw file, IMG_3 has two. Neither shared sidecar
  // is given to anyone.
  const Photo jpeg = original("IMG_2.jpg");
  const Photo heic = original("IMG_2.heic");
  const Photo raw1 = original("IMG_3.CR2");
  const Photo raw2 = original("IMG_3.dng");
  dir.write("IMG_2.xmp", fixtures::xmpSidecar(SidecarMarks::rated("2")));
  dir.write("IMG_3.xmp", fixtures::xmpSidecar(SidecarMarks::rated("2")));
  const std::vector<Photo> library{jpeg, heic, raw1, raw2};
  for (const auto& rowFound : XMP::preview(library, library)) {
    EXPECT_EQ(rowFound.message, "同名原片，已跳过") << rowFound.before.path;
  }
  // IMG_2.heic still lies on disk, yet the JPEG now gets its stars: companions are looked up in
  // the library passed in, not in the directory.
  EXPECT_EQ(row(jpeg).message, "2 星");
}

TEST_F(XMPSidecarTest, CandidatesAreTriedInOrderAndAnUnreadableOneEndsTheSearch) {
  // Files are added from the weakest candidate up, which pins the order IMG_4.CR2.xmp,
  // IMG_4.CR2.XMP, IMG_4.xmp, IMG_4.XMP. The names differ in case only, so the test needs a
  // case-sensitive file system.
  const Photo photo = original("IMG_4.CR2");
  dir.write("IMG_4.xmp", fixtures::xmpSidecar(SidecarMarks::rated("1")));
  EXPECT_EQ(row(photo).sidecar, dir / "IMG_4.xmp");
  dir.write("IMG_4.XMP", fixtures::xmpSidecar(SidecarMarks::rated("2")));
  EXPECT_EQ(row(photo).sidecar, dir / "IMG_4.xmp");
  dir.write("IMG_4.CR2.XMP", fixtures::xmpSidecar(SidecarMarks::rated("3")));
  EXPECT_EQ(row(photo).message, "3 星");

  // A symbolic link is never followed, and the search stops at it.
  fs::create_symlink(dir / "IMG_4.xmp", dir / "IMG_4.CR2.xmp");
  const auto linked = row(photo);
  // IMG_4.CR2.XMP is still there and readable, but the failure of an earlier candidate is reported
  // instead of falling back to it.
  EXPECT_EQ(linked.message, "无法读取 XMP");
  EXPECT_EQ(linked.sidecar, dir / "IMG_4.CR2.xmp");
  EXPECT_FALSE(linked.update);
}

TEST_F(XMPSidecarTest, SidecarFilesThatAreNotPlainSmallFilesAreRefused) {
  // The maker of each case puts something at the sidecar's path, and name labels a failure. The
  // fifo has no writer, so a plain blocking open for reading would hang the test; the reader has
  // to notice the file type without waiting.
  const struct {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string expected;
  } cases[] = {
      {"empty", [&](const fs::path& at) { dir.write(at.filename(), ""); }, "XMP 文件不完整"},
      {"one byte too large",
       [&](const fs::path& at) {
         // An oversized file gets its own message here, unlike the general one merged gives for a
         // packet of that size.
         dir.write(at.filename(), fixtures::paddedPacket(XMP::sizeLimit + 1));
       },
       "XMP 超过 2 MB"},
      {"exactly the limit",
       [&](const fs::path& at) {
         dir.write(at.filename(), fixtures::paddedPacket(XMP::sizeLimit));
       },
       "3 星"},
      {"directory", [](const fs::path& at) { fs::create_directory(at); }, "XMP 不是普通文件"},
      {"fifo", [](const fs::path& at) { ::mkfifo(at.c_str(), 0600); }, "XMP 不是普通文件"},
      {"link to a sidecar",
       [&](const fs::path& at) {
         // The link's target is a valid five-star sidecar, so the refusal can come from the link
         // alone.
         fs::create_symlink(
             dir.write("elsewhere.xmp", fixtures::xmpSidecar(SidecarMarks::rated("5"))), at);
       },
       "无法读取 XMP"},
      {"dangling link", [](const fs::path& at) { fs::create_symlink("/nonexistent", at); },
       "无法读取 XMP"},
      {"unreadable",
       [&](const fs::path& at) {
         dir.write(at.filename(), fixtures::xmpSidecar(SidecarMarks::rated("5")));
         // Root ignores permission bits, which is why the expected message depends on geteuid().
         fs::permissions(at, fs::perms::none);
       },
       ::geteuid() == 0 ? "5 星" : "无法读取 XMP"},
      {"billion laughs",
       [&](const fs::path& at) { dir.write(at.filename(), fixtures::billionLaughsPacket()); },
       "不支持的 XMP 内容"},
      {"broken XML", [&](const fs::path& at) { dir.write(at.filename(), "<x:xmpmeta"); },
       "无法解析 XMP"},
  };
  int index = 0;
  for (const auto& item : cases) {
    // The running index gives each case its own photo and sidecar name, so files left by earlier
    // cases in the same dir do not match.
    const std::string name = "case" + std::to_string(index++) + ".jpg";
    const Photo photo = original(name);
    item.make(dir / (name + ".xmp"));
    const auto found = row(photo);
    EXPECT_EQ(found.message, item.expected) << item.name;
    EXPECT_EQ(found.sidecar, dir / (name + ".xmp")) << item.name;
  }
}

TEST_F(XMPSidecarTest, RowsSayWhatChangesAndOnlyThen) {
  Photo photo = original("IMG_5.jpg");
  photo.keywords = {"old"};
  SidecarMarks marks = SidecarMarks::tagged({"sea", "old", "beach"});
  marks.rating = "4";
  marks.label = "Red";
  dir.write("IMG_5.jpg.xmp", fixtures::xmpSidecar(marks));
  const auto changed = row(photo);
  // The message lists the added keywords in sorted order; "old" was already there and is left out,
  // while the update below carries the full merged list.
  EXPECT_EQ(changed.message, "4 星 · Red · beach · sea");
  ASSERT_TRUE(changed.update);
  EXPECT_EQ(changed.update->keywords, (std::vector<std::string>{"beach", "old", "sea"}));
  // Imported marks are not recorded as edits.
  EXPECT_TRUE(changed.update->editedFields.empty());
  EXPECT_EQ(changed.before, photo);

  // Previewing the already updated photo must find nothing new, so applying a sidecar twice
  // changes nothing.
  Photo known = *changed.update;
  const auto same = row(known);
  EXPECT_EQ(same.message, "无新增标记");
  EXPECT_FALSE(same.update);
}

TEST_F(XMPSidecarTest, TheOriginalIsCheckedBeforeAnySidecarIsRead) {
  // The sidecar exists, but with the original gone the row does not even name it.
  const Photo missing(dir / "gone.jpg");
  dir.write("gone.jpg.xmp", fixtures::xmpSidecar(SidecarMarks::rated("5")));
  const auto offline = row(missing);
  EXPECT_EQ(offline.message, "原片离线或无法读取");
  EXPECT_FALSE(offline.sidecar);

  Photo stale = original("stale.jpg");
  // The text is 29 bytes where the first was 18, so the file no longer matches what the Photo was
  // built from, and the user is asked to link it again.
  dir.write("stale.jpg", "saved again with another size");
  dir.write("stale.jpg.xmp", fixtures::xmpSidecar(SidecarMarks::rated("5")));
  EXPECT_EQ(row(stale).message, "请重新关联原片");

  EXPECT_EQ(row(original("lonely.jpg")).message, "未找到 XMP");
}

TEST_F(XMPSidecarTest, CancellingEndsTheWholeCall) {
  const Photo photo = original("IMG_6.jpg");
  std::stop_source stop;
  // The stop is requested before the call. Cancellation leaves preview as an exception, not as a
  // row message like other failures.
  stop.request_stop();
  EXPECT_THROW(XMP::preview({photo}, {photo}, ostrel::CancelToken(stop.get_token())),
               ostrel::Cancelled);
}

} // namespace
