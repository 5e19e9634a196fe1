// Cutting a graphic at a height, as a page break cuts what does not fit: the part above the height and
// the rest, both copies (the graphic itself is not changed). A text is cut between its lines, a graphic
// with children between (or, for a child across the height, inside) its children. Main thread only
// (text layout).
#pragma once

#include "Layout/Graphics/ILGraphic.h"

#include <vector>

namespace ILGraphicSlicing {

// One or two items: the part above `height` (null when nothing fits) and, when something is left
// over, the rest. Children of the rest keep their distance below the cut.
std::vector<ILGraphic::Ptr> slicedGraphics(const ILGraphic &graphic, double height);
// The same for the graphic's own text, its children left out.
std::vector<ILGraphic::Ptr> slicedGraphicByPrimitives(const ILGraphic &graphic, double height);

} // namespace ILGraphicSlicing
