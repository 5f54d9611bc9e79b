// The XML document of the settings files: what a reload and a save give, byte
// for byte, and the node operations the settings layer builds on. The same
// cases run on Linux (pugixml) and on Windows (MSXML), so both write a file
// in the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/XmlDocument.h"
#include "tests/support/ScratchFolder.h"

namespace {

using platform::XmlDocument;
using platform::XmlNode;
using platform::XmlStep;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Gives each test a scratch folder and a way to send a text through one load and one save.
class XmlDocumentFile : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a folder.
  void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }

  // The bytes a save writes after loading `text`.
  std::string Resaved(const std::string& text) {
    // Input and output are separate files, so the bytes read back can only come from Save.
    const std::string in = folder_ / "in.xml";
    const std::string out = folder_ / "out.xml";
    EXPECT_TRUE(WriteWholeFile(in, text));
    XmlDocument document;
    if (!document.Load(in)) {
      ADD_FAILURE() << "not loaded: " << text;
      return std::string();
    }
    EXPECT_TRUE(document.Save(out));
    return ReadWholeFile(out);
  }

  testsupport::ScratchFolder folder_;
};

TEST_F(XmlDocumentFile, AReloadedFileIsWrittenBackInTheWritersOwnForm) {
  struct Case {
    const char* file;
    const char* saved;  // null: the same bytes
  };
  // White space between elements is content and is kept as it stands. Character references are
  // normalised: a tab given as decimal 9 is saved with two digits as 09, while 233 in text becomes
  // the UTF-8 bytes C3 A9. An element without content is saved in the short form.
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Pixord><PtzChannel01>\n\t\t<Preposition000>\n"
       "\t\t\t\t<Name value=\"Door\">\n\t\t\t</Name>\n\t\t</Preposition000>\n\t</PtzChannel01>\n"
       "</Pixord>",
       nullptr},
      // The declaration in double quotes, one line feed between the nodes
      // under the document, no line break at the end.
      {"<?xml version='1.0' encoding='utf-8'?>\r\n\r\n<Pixord/>\r\n",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Pixord/>"},
      {"<?xml version=\"1.0\"?><!--about--><r/>", "<?xml version=\"1.0\"?>\n<!--about-->\n<r/>"},
      // Line breaks inside the content become line feeds.
      {"<r>\r\n\t<a/>\r\n</r>", "<r>\n\t<a/>\n</r>"},
      // Escapes: in text & < >, in values & < " and every control character.
      {"<r a=\"x &amp; &lt; &quot;y&quot; > z\">1 &amp; 2 &lt; 3 &gt; 2 \"q\" 'p'</r>", nullptr},
      {"<r a=\"line&#10;break&#9;tab&#13;\" b='single \"quoted\"'/>",
       "<r a=\"line&#10;break&#09;tab&#13;\" b=\"single &quot;quoted&quot;\"/>"},
      {"<r>&#233;&#x20AC; caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80</r>",
       "<r>\xc3\xa9\xe2\x82\xac caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80</r>"},
      {"<r><![CDATA[<raw> & text]]><?target data?><?bare?><e></e></r>",
       "<r><![CDATA[<raw> & text]]><?target data?><?bare?><e/></r>"},
  };
  for (const Case& c : cases) {
    // A null `saved` compares the output with the input itself.
    EXPECT_EQ(Resaved(c.file), c.saved != nullptr ? c.saved : c.file) << c.file;
  }
}

TEST_F(XmlDocumentFile, WhatIsNoWellFormedDocumentIsNotLoadedAndLeavesItEmpty) {
  const std::string path = folder_ / "bad.xml";
  // In order: an empty file, an element left open, two roots, plain text, an end tag that does not
  // match, and a declaration without a root.
  const char* bad[] = {
      "", "<r>", "<a/><b/>", "no xml at all", "<r></s>", "<?xml version=\"1.0\"?>"};
  for (const char* text : bad) {
    ASSERT_TRUE(WriteWholeFile(path, text));
    XmlDocument document;
    EXPECT_FALSE(document.Load(path)) << text;
    // Two of these texts open an element r before they go wrong, so this would find it if part of
    // a failed load were kept.
    EXPECT_TRUE(document.Select({{"r", {}}}).IsNull()) << text;
  }
  XmlDocument document;
  EXPECT_FALSE(document.Load(folder_ / "missing.xml"));
}

TEST_F(XmlDocumentFile, ANewDocumentIsBuiltNodeByNode) {
  XmlDocument document;
  ASSERT_TRUE(document.AppendDeclaration("1.0", "utf-8"));
  EXPECT_FALSE(document.AppendDeclaration("1.0", "utf-8")) << "one declaration";
  // The document node is the parent of the root and takes just one element. A second one gives a
  // null node, and text is refused there even if it is only white space.
  const XmlNode root = document.AppendElement(document.Document(), "Pixord");
  ASSERT_FALSE(root.IsNull());
  EXPECT_TRUE(document.AppendElement(document.Document(), "Second").IsNull()) << "one root";
  EXPECT_FALSE(document.AppendText(document.Document(), "\t")) << "no text beside the root";

  // Empty text is accepted and leaves no trace in the saved bytes, where A follows the root's
  // start tag directly.
  ASSERT_TRUE(document.AppendText(root, ""));
  const XmlNode a = document.AppendElement(root, "A");
  ASSERT_FALSE(a.IsNull());
  // This text goes inside A, the next one behind A in the root. The saved bytes below show both
  // places.
  ASSERT_TRUE(document.AppendText(a, "\n\t"));
  ASSERT_TRUE(document.AppendText(root, "\n"));
  // Adding a name that already exists replaces its value, so A ends up with one attribute.
  // ChangeAttribute, in contrast, never creates one.
  EXPECT_TRUE(document.AddAttribute(a, "value", "1 & <2> \"3\""));
  EXPECT_TRUE(document.AddAttribute(a, "value", "replaced"));
  EXPECT_FALSE(document.ChangeAttribute(a, "other", "x")) << "no such attribute";
  EXPECT_TRUE(document.ChangeAttribute(a, "value", "changed"));
  std::string value;
  EXPECT_FALSE(document.GetAttribute(a, "other", value));
  ASSERT_TRUE(document.GetAttribute(a, "value", value));
  EXPECT_EQ(value, "changed");

  const XmlNode b = document.AppendElement(root, "B");
  ASSERT_TRUE(document.AddAttribute(b, "id", "2"));
  // Each step names an element and the attribute values it must have, starting below the document
  // node. B has the id 2, so asking for 3 finds nothing, and neither does an empty path.
  EXPECT_FALSE(document.Select({{"Pixord", {}}, {"B", {{"id", "2"}}}}).IsNull());
  EXPECT_TRUE(document.Select({{"Pixord", {}}, {"B", {{"id", "3"}}}}).IsNull());
  EXPECT_TRUE(document.Select({{"Pixord", {}}, {"C", {}}}).IsNull());
  EXPECT_TRUE(document.Select({}).IsNull());

  // Up from A: the root, the document node, then nothing.
  const XmlNode parent = document.Parent(a);
  // Null is checked at each level because the document node is a real parent; only above it does
  // the walk end.
  ASSERT_FALSE(parent.IsNull());
  ASSERT_FALSE(document.Parent(parent).IsNull());
  EXPECT_TRUE(document.Parent(document.Parent(parent)).IsNull());

  const std::string path = folder_ / "new.xml";
  ASSERT_TRUE(document.Save(path));
  EXPECT_EQ(ReadWholeFile(path),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<Pixord><A value=\"changed\">\n\t</A>\n<B id=\"2\"/></Pixord>");

  // A goes together with its own text, but the line feed behind it belongs to the root and stays.
  // That is why the root's start tag is now followed by a line break.
  ASSERT_TRUE(document.Remove(document.Select({{"Pixord", {}}, {"A", {}}})));
  ASSERT_TRUE(document.Save(path));
  EXPECT_EQ(ReadWholeFile(path),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Pixord>\n<B id=\"2\"/></Pixord>")
      << "the text around a removed element stays";
}

TEST_F(XmlDocumentFile, TheFirstMatchInDocumentOrderIsSelected) {
  const std::string path = folder_ / "order.xml";
  // Both a elements hold a b, but only the second holds c. Selecting b must give the value 1 from
  // the first, while selecting c must go on to the second a instead of stopping at the first.
  ASSERT_TRUE(WriteWholeFile(path, "<r><a><b v=\"1\"/></a><a><b v=\"2\"/><c/></a></r>"));
  XmlDocument document;
  ASSERT_TRUE(document.Load(path));
  std::string value;
  ASSERT_TRUE(
      document.GetAttribute(document.Select({{"r", {}}, {"a", {}}, {"b", {}}}), "v", value));
  EXPECT_EQ(value, "1");
  EXPECT_FALSE(document.Select({{"r", {}}, {"a", {}}, {"c", {}}}).IsNull())
      << "the second a holds the only c";
  // Clear empties a loaded document, so even its root is no longer found.
  document.Clear();
  EXPECT_TRUE(document.Select({{"r", {}}}).IsNull());
}

}  // namespace
