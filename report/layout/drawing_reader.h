// Reading drawing objects: a "\do" group into a TDrawingObject, and a "\shp" or "\shpgrp" group
// with its properties and the drawing object its result group carries.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/layout/drawing.h"
#include "report/rtf_parser.h"
#include "report/rtf_stream.h"
#include "report/rtf_tokenizer.h"

namespace korvant::layout {

// Reads a text box's text group (the rest of the current group) into a sequence, with the
// document reader's tables and character state. None: the text is skipped.
using TTextGroupReader = std::function<void(report::TRtfTokenizer&, TTextSequence&)>;

// One "\do" group.
class TRTFDrawingObjectReader : public report::TRtfGroupParser {
public:
    // A drawing object holds at most this many graphics, groups nest at most this deep (deeper
    // groups are drawn flat); what is beyond is dropped.
    static constexpr int MaxGraphics = 4096;
    static constexpr int MaxGroupDepth = 32;

    explicit TRTFDrawingObjectReader(TTextGroupReader text = {}) : text_(std::move(text)) {}

    bool OnControl(report::TRtfTokenizer& t) override;
    bool OnDestination(report::TRtfTokenizer& t, bool starred) override;
    void OnText(report::TRtfTokenizer&) override {}

    // After Parse: the object with its graphic, groups and callouts put together; none when the
    // group named no kind of graphic.
    std::unique_ptr<TDrawingObject> TakeObject();
    // Whether graphics or points beyond the limits were dropped.
    bool Dropped() const { return dropped_; }

private:
    template <class G>
    G* Create();
    bool KindWord(int word);
    bool GraphicWord(int word, report::TRtfTokenizer& t);

    TTextGroupReader text_;
    std::unique_ptr<TDrawingObject> object_ = std::make_unique<TDrawingObject>();
    std::vector<std::unique_ptr<TRectGraphic>> graphics_;  // in reading order
    TRectGraphic* current_ = nullptr;
    bool polylineWord_ = false;  // the last word was "\dppolyline" ("\dppolygon" may close it)
    bool dropped_ = false;
};

// One "\sp" group: "\sn" the name, "\sv" the value (as text).
class TShapeKeyValuePair : public report::TRtfGroupParser {
public:
    // Values longer than this (picture data) are cut: no property read here needs them.
    static constexpr std::size_t MaxValue = 4096;
    bool OnControl(report::TRtfTokenizer&) override { return false; }
    bool OnDestination(report::TRtfTokenizer& t, bool starred) override;
    void OnText(report::TRtfTokenizer&) override {}
    std::string Name, Value;
};

// One "\shp" or "\shpgrp" group: the shape words, its properties, and its result group.
class TRTFShapeObject : public report::TRtfGroupParser {
public:
    static constexpr std::size_t MaxProperties = 1024;

    // `setup` and `font`: how the result's text is tokenized (as the document's).
    explicit TRTFShapeObject(TTextGroupReader text = {}, report::TDoubleByteSetup setup = {},
                             int font = -1)
        : text_(std::move(text)), setup_(std::move(setup)), font_(font) {}

    bool OnControl(report::TRtfTokenizer& t) override;
    bool OnDestination(report::TRtfTokenizer& t, bool starred) override;
    void OnText(report::TRtfTokenizer&) override {}

    // Kept as read; the drawing comes from the result's drawing object.
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Lid = 0, Z = 0;
    bool HasZ = false;  // "\shpz" was given: it decides the object's z-order
    bool InHeader = false;
    TRelRef HRef = TRelRef::ColumnOrPara, VRef = TRelRef::ColumnOrPara;
    int WrapKind = 0;        // "\shpwr": 3 is no wrapping
    int WrapSide = 0;        // "\shpwrk"
    bool BelowText = false;  // "\shpfblwtxt": its drawing object goes behind the text
    // Every property as "name=value", in reading order.
    std::vector<std::string> Properties;
    // The result group's content ("\shprslt"), when there was one.
    bool HasResult = false;
    report::TRtfStringStream Result;
    // After TakeObject: whether its drawing object lost graphics or points beyond the limits.
    bool Dropped = false;

    // The value of the last property of that name.
    std::optional<std::string> Property(std::string_view name) const;
    // After Parse: the drawing object the result opens with, with the shape's wrapping, wrap
    // distances and text margins; none when the result holds none or cannot be read.
    std::unique_ptr<TDrawingObject> TakeObject();

private:
    TTextGroupReader text_;
    report::TDoubleByteSetup setup_;
    int font_ = -1;
};

}  // namespace korvant::layout
