/*
 * Builds a KelmOstrel exception by hand, prints its category name and URI, and exits 0 if the
 * category reads back unchanged.
 */
#include <OstrelLAN/NetChannel.h>

#include <iostream>

int main()
{
    Kelm::URI location("file:///some/folder/");
    KelmOstrel::OstrelException error(KelmOstrel::NOT_FOUND);
    error.uri = location;
    std::cout << KelmOstrel::errorCategoryName(error.category) << " " << error.uri.ToString(false) << "\n";
    return error.category == KelmOstrel::NOT_FOUND ? 0 : 1;
}
