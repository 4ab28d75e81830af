// Control values: coercion by range and data type, texts, rings and lists.
#include "tests/uil/uil_fixture.h"

#include <cmath>
#include <cstring>

using UilValues = UilFixture;

// One row of the coercion table. name becomes the test-name suffix, given is written once by the
// program and once as the operator, and stored is the value expected after each write.
struct Coercion {
  const char *name;
  int control;
  double given;
  double stored;
};

class UilCoercion : public UilFixture, public ::testing::WithParamInterface<Coercion> {};

// The control is zeroed between the two writes, so the operator-path check cannot pass on the
// value left by the program path.
TEST_P(UilCoercion, ProgramAndOperatorValuesAreCoerced) {
  const Coercion &c = GetParam();
  ASSERT_EQ(SetCtrlVal(main, c.control, c.given), 0);
  EXPECT_DOUBLE_EQ(UilTestValue(main, c.control), c.stored);
  ASSERT_EQ(SetCtrlVal(main, c.control, 0.0), 0);
  ASSERT_EQ(UilTestSetValue(main, c.control, c.given), 0);
  EXPECT_DOUBLE_EQ(UilTestValue(main, c.control), c.stored);
}

// The expected values come from the fixture's limits. MAIN_NUM is clamped to 0..100 and rounded to
// the nearest integer (7.6 becomes 8, 7.4 becomes 7). MAIN_DBL is clamped to -1.5..2.5. The short,
// unsigned short and unsigned int controls clamp to their type's range, for example 70000 becomes
// 65535.
INSTANTIATE_TEST_SUITE_P(Table, UilCoercion,
                         ::testing::Values(Coercion{"IntInside", MAIN_NUM, 50, 50},           // inside
                                           Coercion{"IntAboveMax", MAIN_NUM, 101, 100},         // above max
                                           Coercion{"IntBelowMin", MAIN_NUM, -3, 0},            // below min
                                           Coercion{"IntRoundsUp", MAIN_NUM, 7.6, 8},           // int rounds
                                           Coercion{"IntRoundsDown", MAIN_NUM, 7.4, 7},           //
                                           Coercion{"DoubleAboveMax", MAIN_DBL, 3.0, 2.5},         // double max
                                           Coercion{"DoubleBelowMin", MAIN_DBL, -2.0, -1.5},       // double min
                                           Coercion{"DoubleKeepsDigits", MAIN_DBL, 0.123456, 0.123456}, // precision is display only
                                           Coercion{"ShortAbove", MAIN_SHORT, 40000, 32767},   // short limits
                                           Coercion{"ShortBelow", MAIN_SHORT, -40000, -32768}, //
                                           Coercion{"UShortNegative", MAIN_USHORT, -1, 0},         // unsigned short limits
                                           Coercion{"UShortAbove", MAIN_USHORT, 70000, 65535},  //
                                           Coercion{"UIntNegative", MAIN_UINT, -5, 0},           // unsigned int
                                           Coercion{"UIntTop", MAIN_UINT, 4294967295.0, 4294967295.0}),
                         [](const ::testing::TestParamInfo<Coercion> &i) { return std::string(i.param.name); });

// Reads through void* write the control's own type, so the buffer must match it. The other reads
// convert: MAIN_NUM's file value of 5 arrives as 5.0, and MAIN_DBL's 1.75 arrives as int 2,
// rounded rather than truncated.
TEST_F(UilValues, TypedReadsWriteTheControlsOwnType) {
  ASSERT_EQ(SetCtrlVal(main, MAIN_SHORT, -12), 0);
  short s = 0;
  ASSERT_EQ(GetCtrlVal(main, MAIN_SHORT, static_cast<void *>(&s)), 0);
  EXPECT_EQ(s, -12);
  ASSERT_EQ(SetCtrlVal(main, MAIN_USHORT, 65000), 0);
  unsigned short us = 0;
  ASSERT_EQ(GetCtrlVal(main, MAIN_USHORT, static_cast<void *>(&us)), 0);
  EXPECT_EQ(us, 65000);
  ASSERT_EQ(SetCtrlVal(main, MAIN_UINT, 3000000000u), 0);
  unsigned int ui = 0;
  ASSERT_EQ(GetCtrlVal(main, MAIN_UINT, &ui), 0);
  EXPECT_EQ(ui, 3000000000u);
  double d = 0;
  ASSERT_EQ(GetCtrlVal(main, MAIN_NUM, &d), 0);
  EXPECT_EQ(d, 5.0);
  int i = 0;
  ASSERT_EQ(SetCtrlVal(main, MAIN_DBL, 1.75), 0);
  ASSERT_EQ(GetCtrlVal(main, MAIN_DBL, &i), 0);
  EXPECT_EQ(i, 2);
}

TEST_F(UilValues, NewLimitsCoerceTheCurrentValue) {
  ASSERT_EQ(SetCtrlVal(main, MAIN_DBL, 2.0), 0);
  // Lowering the maximum to 1.0 pulls the stored 2.0 down to 1.0 at once.
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_DBL, ATTR_MAX_VALUE, 1.0), 0);
  EXPECT_DOUBLE_EQ(UilTestValue(main, MAIN_DBL), 1.0);
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_DBL, ATTR_MIN_VALUE, -25.0), 0);
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_DBL, ATTR_MAX_VALUE, 25.0), 0);
  // The increment 25/2048 must read back exactly, so the limits are stored as doubles and not
  // rounded to the display precision.
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_DBL, ATTR_INCR_VALUE, 25.0 / 2048), 0);
  EXPECT_DOUBLE_EQ(UilTestAttrDouble(main, MAIN_DBL, ATTR_MIN_VALUE), -25.0);
  EXPECT_DOUBLE_EQ(UilTestAttrDouble(main, MAIN_DBL, ATTR_INCR_VALUE), 25.0 / 2048);
  double max = 0;
  ASSERT_EQ(GetCtrlAttribute(main, MAIN_DBL, ATTR_MAX_VALUE, static_cast<void *>(&max)), 0);
  EXPECT_DOUBLE_EQ(max, 25.0);
  int imax = 0;
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_NUM, ATTR_MAX_VALUE, 10), 0);
  // The maximum of an integer control comes back through void* as an int.
  ASSERT_EQ(GetCtrlAttribute(main, MAIN_NUM, ATTR_MAX_VALUE, static_cast<void *>(&imax)), 0);
  EXPECT_EQ(imax, 10);
}

TEST_F(UilValues, NotANumberIsRefused) {
  // NaN is refused and the control keeps its file value of 0.5.
  EXPECT_EQ(SetCtrlVal(main, MAIN_DBL, std::nan("")), UIL_ERR_BAD_VALUE);
  EXPECT_DOUBLE_EQ(UilTestValue(main, MAIN_DBL), 0.5);
}

// MAIN_STR keeps at most 8 bytes: "0123456789" comes back as "01234567". Each Cyrillic letter
// takes two bytes in UTF-8, so 8 bytes hold four letters. A 4-byte buffer leaves 3 bytes before
// the terminator, which is room for only one letter.
TEST_F(UilValues, TextControlsKeepTextsAndStringControlsTheirLength) {
  char buf[300];
  ASSERT_EQ(GetCtrlVal(main, MAIN_STR, buf), 0);
  EXPECT_STREQ(buf, "abc");
  ASSERT_EQ(SetCtrlVal(main, MAIN_STR, "0123456789"), 0);
  ASSERT_EQ(GetCtrlVal(main, MAIN_STR, buf), 0);
  EXPECT_STREQ(buf, "01234567");
  // A multi-byte character is never cut in half.
  ASSERT_EQ(SetCtrlVal(main, MAIN_STR, "абвгд"), 0);
  ASSERT_EQ(GetCtrlVal(main, MAIN_STR, buf), 0);
  EXPECT_STREQ(buf, "абвг");
  char small[4];
  ASSERT_EQ(GetCtrlString(main, MAIN_STR, small, sizeof small), 0);
  EXPECT_STREQ(small, "а");
  // Giving a number to a string control, or a string to a numeric one, gives UIL_ERR_TYPE.
  EXPECT_EQ(SetCtrlVal(main, MAIN_STR, 5), UIL_ERR_TYPE);
  EXPECT_EQ(SetCtrlVal(main, MAIN_NUM, "5"), UIL_ERR_TYPE);
}

TEST_F(UilValues, TogglesHoldZeroOrOne) {
  // Any nonzero value is stored as 1. Only the operator toggle is recorded, first VAL_CHANGED then
  // COMMIT; the program's SetCtrlVal records nothing.
  ASSERT_EQ(SetCtrlVal(main, MAIN_TOGGLE, 7), 0);
  EXPECT_EQ(UilTestValue(main, MAIN_TOGGLE), 1);
  ASSERT_EQ(UilTestToggle(main, MAIN_TOGGLE), 0);
  EXPECT_EQ(UilTestValue(main, MAIN_TOGGLE), 0);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0].event, EVENT_VAL_CHANGED);
  EXPECT_EQ(Recorded()[1].event, EVENT_COMMIT);
}

TEST_F(UilValues, DefaultCtrlRestoresTheFileValue) {
  ASSERT_EQ(SetCtrlVal(main, MAIN_NUM, 77), 0);
  // DefaultCtrl puts back the file value of 5 and drops the program's 77.
  ASSERT_EQ(DefaultCtrl(main, MAIN_NUM), 0);
  EXPECT_EQ(UilTestValue(main, MAIN_NUM), 5);
}

// ---------------------------------------------------------------------------
TEST_F(UilValues, RingSelectsByValueAndByIndex) {
  EXPECT_DOUBLE_EQ(UilTestValue(main, MAIN_RING), 2e-6) << "initial value from the file";
  int index = -1;
  ASSERT_EQ(GetCtrlIndex(main, MAIN_RING, &index), 0);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(SetCtrlVal(main, MAIN_RING, 5e-6), 0);
  ASSERT_EQ(GetCtrlIndex(main, MAIN_RING, &index), 0);
  EXPECT_EQ(index, 2);
  // A value computed by the program may differ in the last bits.
  ASSERT_EQ(SetCtrlVal(main, MAIN_RING, 1e-6 * (1 + 1e-14)), 0);
  EXPECT_DOUBLE_EQ(UilTestValue(main, MAIN_RING), 1e-6);
  EXPECT_EQ(SetCtrlVal(main, MAIN_RING, 3e-6), UIL_ERR_BAD_VALUE);
  ASSERT_EQ(SetCtrlIndex(main, MAIN_RING, 2), 0);
  EXPECT_DOUBLE_EQ(UilTestValue(main, MAIN_RING), 5e-6);
  // Index 3 is past the three items.
  EXPECT_EQ(SetCtrlIndex(main, MAIN_RING, 3), UIL_ERR_BAD_INDEX);
  double v = 0;
  ASSERT_EQ(GetValueFromIndex(main, MAIN_RING, 0, &v), 0);
  EXPECT_DOUBLE_EQ(v, 1e-6);
  char label[80];
  ASSERT_EQ(GetLabelFromIndex(main, MAIN_RING, 1, label), 0);
  EXPECT_STREQ(label, "2 мкс");
  ASSERT_EQ(GetIndexFromValue(main, MAIN_RING, &index, 5e-6), 0);
  EXPECT_EQ(index, 2);
}

TEST_F(UilValues, RingItemsReplacedAsStartUpDoes) {
  ASSERT_EQ(ClearListCtrl(main, MAIN_LIST), 0);
  const char *labels[] = {"Одноканальный 1", "Одноканальный 2", "Двухканальный"};
  // InsertListItem returns the index of the new item, here 0, 1 and 2.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(InsertListItem(main, MAIN_LIST, i, labels[i], i), i);
  int n = 0;
  ASSERT_EQ(GetNumListItems(main, MAIN_LIST, &n), 0);
  EXPECT_EQ(n, 3);
  // A list is set by item value, not by index: value 2 selects the third label.
  ASSERT_EQ(SetCtrlVal(main, MAIN_LIST, 2), 0);
  EXPECT_EQ(UilTestText(main, MAIN_LIST), "Двухканальный");
  int v = -1;
  ASSERT_EQ(GetCtrlVal(main, MAIN_LIST, &v), 0);
  EXPECT_EQ(v, 2);
}

// MAIN_LIST starts with two items, with "b" at index 1. Inserting "first" at 0 moves "b" to index
// 2, and appending with -1 returns 3. The selection stays on "b" through both.
TEST_F(UilValues, InsertAndDeleteKeepTheSelectionOnItsItem) {
  ASSERT_EQ(SetCtrlIndex(main, MAIN_LIST, 1), 0); // "b"
  ASSERT_EQ(InsertListItem(main, MAIN_LIST, 0, "first", 5), 0);
  EXPECT_EQ(UilTestText(main, MAIN_LIST), "b");
  ASSERT_EQ(InsertListItem(main, MAIN_LIST, -1, "last", 30), 3);
  EXPECT_EQ(UilTestText(main, MAIN_LIST), "b");
  ASSERT_EQ(DeleteListItem(main, MAIN_LIST, 0, 1), 0);
  EXPECT_EQ(UilTestText(main, MAIN_LIST), "b");
  // A count of -1 deletes from index 1 to the end, which removes "b" and "last". The selection
  // then falls back to the one item left, at index 0.
  ASSERT_EQ(DeleteListItem(main, MAIN_LIST, 1, -1), 0); // b and last
  int n = 0, index = 0;
  ASSERT_EQ(GetNumListItems(main, MAIN_LIST, &n), 0);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(GetCtrlIndex(main, MAIN_LIST, &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(DeleteListItem(main, MAIN_LIST, 5, 1), UIL_ERR_BAD_INDEX);
  EXPECT_EQ(InsertListItem(main, MAIN_LIST, 7, "x", 1), UIL_ERR_BAD_INDEX);
  // On an empty list the index is -1 and reading the value fails with UIL_ERR_BAD_INDEX.
  ASSERT_EQ(ClearListCtrl(main, MAIN_LIST), 0);
  ASSERT_EQ(GetCtrlIndex(main, MAIN_LIST, &index), 0);
  EXPECT_EQ(index, -1);
  int value = 0;
  EXPECT_EQ(GetCtrlVal(main, MAIN_LIST, &value), UIL_ERR_BAD_INDEX);
}

TEST_F(UilValues, TextValuedRing) {
  EXPECT_EQ(UilTestText(main, MAIN_TEXTRING), "none");
  ASSERT_EQ(SetCtrlVal(main, MAIN_TEXTRING, "hann"), 0);
  char buf[16];
  ASSERT_EQ(GetCtrlVal(main, MAIN_TEXTRING, buf), 0);
  EXPECT_STREQ(buf, "hann");
  // A text ring takes string item values only. With two items already present, the append lands at
  // index 2.
  EXPECT_EQ(InsertListItem(main, MAIN_TEXTRING, -1, "Flat", 3), UIL_ERR_TYPE);
  EXPECT_EQ(InsertListItem(main, MAIN_TEXTRING, -1, "Flat", "flat"), 2);
}

// The label is returned exactly as given, escapes included. Only the view's parsed form separates
// out the color and the plain text. Item 0 has no escape and reports VAL_TRANSPARENT.
TEST_F(UilValues, ListItemEscapesAreStoredAsGivenAndParsedForTheView) {
  char label[128];
  std::snprintf(label, sizeof label, "\033fg%06X%s", 0xA0A0A0, "Модуль 1");
  ASSERT_EQ(InsertListItem(main, MAIN_LIST, -1, label, 3), 2);
  char back[128];
  ASSERT_EQ(GetLabelFromIndex(main, MAIN_LIST, 2, back), 0);
  EXPECT_STREQ(back, label);
  std::vector<UilListItemInfo> items = UilTestListItems(main, MAIN_LIST);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2].color, 0xA0A0A0);
  EXPECT_EQ(items[2].plainText, "Модуль 1");
  EXPECT_TRUE(items[2].columns.empty());
  EXPECT_EQ(items[0].color, VAL_TRANSPARENT);

  // Each column escape gives a right edge and the text after it, for example rightEdge 33 and text
  // "1".
  ASSERT_EQ(InsertListItem(main, MAIN_LIST, -1, "\033p33r1\033p90r0.5000\033p150r1.00e-03", 4), 3);
  UilListItemInfo cols = UilTestListItems(main, MAIN_LIST)[3];
  ASSERT_EQ(cols.columns.size(), 3u);
  EXPECT_EQ(cols.columns[0].rightEdge, 33);
  EXPECT_EQ(cols.columns[0].text, "1");
  EXPECT_EQ(cols.columns[1].rightEdge, 90);
  EXPECT_EQ(cols.columns[1].text, "0.5000");
  EXPECT_EQ(cols.columns[2].rightEdge, 150);
  EXPECT_EQ(cols.columns[2].text, "1.00e-03");
}

// A color with non-hex digits, a color with too few digits, and a column escape cut off at the end
// are not parsed. The label then stays plain text, with no color and no columns.
TEST(UilListLabel, MalformedEscapesStayText) {
  UilListItemInfo a = UilParseListLabel("\033fgZZ0000x");
  EXPECT_EQ(a.color, VAL_TRANSPARENT);
  EXPECT_EQ(a.plainText, "\033fgZZ0000x");
  UilListItemInfo b = UilParseListLabel("\033fg12");
  EXPECT_EQ(b.color, VAL_TRANSPARENT);
  UilListItemInfo c = UilParseListLabel("ab\033p");
  EXPECT_EQ(c.plainText, "ab\033p");
  EXPECT_TRUE(c.columns.empty());
}

TEST_F(UilValues, OperatorChoiceInAListGivesValueChangedThenCommit) {
  // Operator selection records VAL_CHANGED then COMMIT, with the control id in b. The item at
  // index 1 has the value 20.
  ASSERT_EQ(UilTestSetIndex(main, MAIN_LIST, 1), 0);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0].event, EVENT_VAL_CHANGED);
  EXPECT_EQ(Recorded()[1].event, EVENT_COMMIT);
  EXPECT_EQ(Recorded()[1].b, MAIN_LIST);
  EXPECT_EQ(UilTestValue(main, MAIN_LIST), 20);
}
