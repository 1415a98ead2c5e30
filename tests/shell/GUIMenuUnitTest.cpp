/*
 * Checks the grid of tool icons in two layers. TGUIMenuLayout works out the rectangles from plain
 * numbers and is tested without a window, while TGUIMenu places real labels in a Qt window and is
 * tested with mouse clicks. Both are filled between BeginUpdate and EndUpdate, made visible with
 * ShowAll and then arranged for a given width.
 */
#include "GUIMenuUnit.h"

#include "StringToolsUnit.h"

#include <QLabel>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

namespace {

TGUIMenuLayout TenButtons(double dpi) {
    TGUIMenuLayout layout(dpi);
    layout.BeginUpdate();
    for (int id = 1; id <= 10; ++id) {
        layout.AddButton(id, id - 1, 32, 32);
        // The remainder turns 10 into 0, so all ten captions have the same length.
        layout.SetCaption(id, "Tool " + std::to_string(id % 10));
    }
    layout.ShowAll();
    layout.EndUpdate();
    return layout;
}

TEST(GUIMenuLayoutTest, ButtonsReflowByWidthAndScreenDensity) {
    struct Case {
        double Dpi;
        int PanelWidth, ParentWidth;
        int LastColumn;
        TGUIRect Tenth; // the picture of the tenth button
        TGUISizeLimits Limits;
    };
    // At 96 dpi the first picture is at 36, 32, a column is 87 wide and a row 97 high. With six
    // columns the tenth button is in column 3 of row 1: 36 + 3 * 87 = 297 and 32 + 97 = 129. With
    // two columns it is in column 1 of row 4: 123 and 32 + 4 * 97 = 420.
    const Case cases[] = {
        // The seventh column's caption would stick out of the window: six.
        {96, 600, 600, 5, {297, 129, 32, 32}, {249, 449, 400}},
        {96, 600, 700, 6, {210, 129, 32, 32}, {249, 449, 400}},
        // Too narrow still keeps two columns.
        {96, 100, 100, 1, {123, 420, 32, 32}, {540, 740, 400}},
        {144, 400, 400, 3, {129, 229, 32, 32}, {352, 552, 400}},
        {192, 600, 600, 5, {321, 133, 32, 32}, {258, 458, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Dpi) + " dpi, panel " + std::to_string(c.PanelWidth));
        TGUIMenuLayout layout = TenButtons(c.Dpi);
        ASSERT_TRUE(layout.Relayout(c.PanelWidth, c.ParentWidth));
        EXPECT_EQ(layout.LastColumn(), c.LastColumn);
        EXPECT_EQ(layout.Button(9).Picture, c.Tenth);
        const TGUIRect& p = layout.Button(9).Picture;
        // The lit picture has a margin of 5 on each side, so 32 becomes 42 and the corner moves by
        // 5.
        EXPECT_EQ(layout.Button(9).HotPicture, (TGUIRect{p.Left - 5, p.Top - 5, 42, 42}));
        EXPECT_EQ(layout.Button(9).BarLabel, (TGUIRect{p.Left, p.Top + 40, 40, 3}));
        EXPECT_EQ(layout.Button(9).CaptionLabel.Top, p.Top + 43);
        EXPECT_EQ(layout.Limits(), c.Limits);
    }
}

TEST(GUIMenuLayoutTest, CaptionsLimitsAndTheFiftyButtonCap) {
    TGUIMenuLayout layout(96);
    for (int id = 1; id <= 51; ++id)
        layout.AddButton(id, 0, 32, 32);
    // The 51st button is dropped without an error. A search for its id gives -1, and GetButton
    // returns an entry with the id 0.
    EXPECT_EQ(layout.Count(), 50);
    EXPECT_EQ(layout.IndexOfId(51), -1);
    EXPECT_EQ(layout.GetButton(51).Id, 0);
    layout.SetCaption(1, "A caption of thirty-one letters");
    EXPECT_EQ(layout.Button(0).Caption, "A caption of thirty-one letters");
    // The full caption of 31 characters is kept. Only the displayed one is cut, to 27 characters
    // and three dots, and then broken into lines.
    EXPECT_EQ(layout.Button(0).DisplayCaption, BreakLines("A caption of thirty-one let...", 14));
    layout.SetCaption(2, "REGCLEANER");
    EXPECT_EQ(layout.Button(1).Caption, "Regcleaner");
    // Until the first layout the labels are parked far outside the visible area.
    EXPECT_EQ(layout.Button(1).CaptionLabel, (TGUIRect{-1000, -1000, 80, 18}));
    EXPECT_EQ(layout.VisibleIds().Count(), 0); // hidden until ShowAll
    EXPECT_EQ(layout.AllIds().Count(), 50);

    TGUIMenuLayout one(96);
    one.AddButton(4, 3, 32, 32);
    one.SetCaption(4, "Cleaner");
    one.ShowAll();
    ASSERT_TRUE(one.Relayout(500, 500));
    // Two rows need 249, so one row would need 249 - 97 = 152, which is raised to 200.
    EXPECT_EQ(one.Limits(), (TGUISizeLimits{200, 400, 400})) << "never shorter than 200";
    EXPECT_EQ(one.PreferredHeight(), 32 + 18 + 32 + 75);
    one.BeginUpdate();
    // While an update is open the layout refuses to arrange anything and says so with false.
    EXPECT_FALSE(one.Relayout(500, 500));
}

TEST(GUIMenuTest, ToolIconsAreDrawnAndLightUp) {
    const TGUIImageList images = LoadToolImages();
    ASSERT_EQ(images.size(), 22u);
    for (const QPixmap& pixmap : images) {
        const QImage image = pixmap.toImage();
        ASSERT_EQ(image.size(), QSize(32, 32));
        EXPECT_GT(qAlpha(image.pixel(16, 16)), 0) << "an icon rendered empty";
    }
    QImage icon(2, 1, QImage::Format_ARGB32);
    icon.setPixel(0, 0, qRgba(0, 0, 0, 0));
    icon.setPixel(1, 0, qRgba(100, 250, 200, 255));
    const QImage hot = MakeHotImage(icon);
    // The margin of 5 makes 2 x 1 into 12 x 11, so the pixel at 1, 0 moves to 6, 5.
    EXPECT_EQ(hot.size(), QSize(12, 11));
    EXPECT_EQ(qAlpha(hot.pixel(5, 5)), 0);
    // Green and blue gain 15 and stop at 255: 250 becomes 255 and 200 becomes 215. Red stays at
    // 100.
    EXPECT_EQ(hot.pixel(6, 5), qRgba(100, 255, 215, 255));
}

TEST(GUIMenuTest, AClickCallsBackWithTheIdUnlessTheGridIsBusy) {
    QWidget window;
    window.resize(600, 400);
    const TGUIImageList images = LoadToolImages();
    TGUIMenu grid(&window, &window);
    grid.BeginUpdate();
    grid.SetImageList(&images);
    grid.SetPosition(0, 44);
    std::vector<int> clicked;
    // The last id is 8 but its index is 4, so a callback that passed the index by mistake would be
    // noticed.
    for (int code : {1, 2, 3, 4, 8}) {
        grid.AddButton(code, code - 1, false);
        grid.SetCaption(code, "Tool " + std::to_string(code));
        grid.SetHint(code, "What tool " + std::to_string(code) + " does");
        grid.SetOnClick(code, [&](int id) { clicked.push_back(id); });
    }
    grid.Resize(window.height(), window.width());
    grid.ShowAll();
    grid.EndUpdate();
    window.show();
    EXPECT_TRUE(grid.PictureOf(4)->isVisibleTo(&window));
    EXPECT_EQ(grid.PictureOf(4)->toolTip(), "What tool 8 does");
    QTest::mouseClick(grid.CaptionOf(4), Qt::LeftButton);
    QTest::mouseClick(grid.PictureOf(0), Qt::LeftButton);
    EXPECT_EQ(clicked, (std::vector<int>{8, 1}));
    // The wait cursor marks the grid as busy. The click below is dropped, not kept for later, as
    // the count stays at 2.
    grid.SetCursor(Qt::WaitCursor);
    QTest::mouseClick(grid.CaptionOf(1), Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 2u);
    grid.SetCursor(Qt::PointingHandCursor);
    QTest::mouseClick(grid.CaptionOf(1), Qt::LeftButton);
    EXPECT_EQ(clicked.back(), 2);
    EXPECT_GE(window.minimumHeight(), 200);
    EXPECT_EQ(window.minimumWidth(), 400);
}

} // namespace
