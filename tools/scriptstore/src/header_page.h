// Page 0: the database definition page.
#pragma once

#include "page_file.h"

namespace jetwriter {

void WriteHeaderPage(Page& page, double creationDate);

}  // namespace jetwriter
