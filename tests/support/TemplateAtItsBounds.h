#pragma once
// A template grown to every bound a received template may reach: its style
// sheet just under the bound, every field full, a selector nested as deep
// as accepted and a data: picture at its bound.
#include <algorithm>
#include <string>

#include "model/CssAddresses.h"
#include "model/Style.h"
#include "model/Template.h"

// Grows the template (of at least three styles) in place; returns the
// deeply nested selector it gave its second style.
inline std::string GrowToItsBounds(Template* tpl)
{
    std::string deep;
    for (int i = 0; i < Template::kMaxCssNesting; ++i)
        deep += ":not(";
    deep += "p" + std::string(Template::kMaxCssNesting, ')');
    tpl->GetStyle(1)->Name = deep;
    // A 1x1 GIF, then zero bytes up to the bound.
    std::string data = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";
    data += std::string((kMaxDataAddressBytes - data.size()) / 4 * 4, 'A');
    tpl->GetStyle(2)->AppendCss += "background-image:url(" + data + ");";
    for (int i = 0; i < tpl->GetStyleCount(); ++i) {
        Style* style = tpl->GetStyle(i);
        const size_t room = Template::kMaxStyleSheetBytes - tpl->BuildCss("\\").size();
        const size_t add = std::min(Style::kMaxFieldBytes - style->AppendCss.size(), room > 64 ? room - 64 : 0);
        for (size_t n = 0; n + 10 <= add; n += 10)
            style->AppendCss += "padding:0;";
    }
    return deep;
}
