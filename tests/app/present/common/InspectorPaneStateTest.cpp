#include <gtest/gtest.h>

#include <variant>

#include "app/present/common/InspectorPaneState.h"

namespace quarn {
namespace {

// One step of a session on a page with an inspector.
struct Select {
    std::optional<std::string> id;  // the model's selection became this
};
struct Click {
    std::string id;  // a click on this row
};
struct Close {};     // the user closed the pane (its button, or collapsing it)
struct Open {};      // the page asked for the selection's details
using Step = std::variant<Select, Click, Close, Open>;

bool apply(InspectorPaneState& state, const Step& step) {
    if (const auto* select = std::get_if<Select>(&step)) return state.selectionChanged(select->id);
    if (const auto* click = std::get_if<Click>(&step)) return state.rowClicked(click->id);
    if (std::holds_alternative<Open>(step)) return state.open();
    return state.paneClosed();
}

TEST(InspectorPaneStateTest, OpenCloseTable) {
    struct Case {
        const char* name;
        std::optional<std::string> initial;  // the model's selection when the page is shown
        std::vector<Step> steps;
        bool open;
    };
    const Case cases[] = {
        {"starts closed", std::nullopt, {}, false},
        {"starts closed with a selection made elsewhere", "app:a", {}, false},
        {"selecting a row opens", std::nullopt, {Select{"app:a"}}, true},
        {"another row keeps it open", std::nullopt, {Select{"app:a"}, Select{"app:b"}}, true},
        {"empty space closes", std::nullopt, {Select{"app:a"}, Select{std::nullopt}}, false},
        {"selection from the menu-bar panel opens", "app:a", {Select{"app:b"}}, true},
        {"a write of the same selection changes nothing", "app:a", {Select{"app:a"}}, false},
        {"collapsed by the user", std::nullopt, {Select{"app:a"}, Close{}}, false},
        {"closed, reopened by clicking the selected row", std::nullopt, {Select{"app:a"}, Close{}, Click{"app:a"}}, true},
        {"page shown with a selection, click on it opens", "app:a", {Click{"app:a"}}, true},
        {"click on another row waits for the selection", std::nullopt, {Select{"app:a"}, Close{}, Click{"app:b"}},
         false},
        {"...which then opens it", std::nullopt,
         {Select{"app:a"}, Close{}, Click{"app:b"}, Select{"app:b"}}, true},
        {"click with nothing selected", std::nullopt, {Click{"app:a"}}, false},
        {"double click on the open selected row leaves it open", std::nullopt,
         {Select{"app:a"}, Click{"app:a"}, Click{"app:a"}}, true},
        {"closed pane, selection cleared, selected again", std::nullopt,
         {Select{"app:a"}, Close{}, Select{std::nullopt}, Select{"app:a"}}, true},
        // The disk page: a rescan that drops the selection closes it, and its
        // environment variable asks for an entry's details outright.
        {"a rescan that drops the selection closes it", std::nullopt,
         {Select{"b"}, Close{}, Select{"c"}, Select{std::nullopt}}, false},
        {"...and a click then opens nothing", std::nullopt, {Select{"c"}, Select{std::nullopt}, Click{"a"}}, false},
        {"asked open with the selection it already had", "a", {Select{"a"}, Open{}}, true},
        {"asked open with nothing selected", std::nullopt, {Open{}}, true},
    };
    for (const auto& c : cases) {
        InspectorPaneState state(c.initial);
        for (const auto& step : c.steps) apply(state, step);
        EXPECT_EQ(state.isOpen(), c.open) << c.name;
    }
}

TEST(InspectorPaneStateTest, ReportsOnlyRealChanges) {
    InspectorPaneState state;
    EXPECT_TRUE(state.selectionChanged("app:a"));
    EXPECT_FALSE(state.selectionChanged("app:b"));  // open before and after
    EXPECT_FALSE(state.rowClicked("app:b"));
    EXPECT_TRUE(state.paneClosed());
    EXPECT_FALSE(state.paneClosed());
    EXPECT_TRUE(state.rowClicked("app:b"));
    EXPECT_FALSE(state.open());
    EXPECT_EQ(state.selection(), std::optional<std::string>("app:b"));
}

}  // namespace
}  // namespace quarn
