// Anchor for targets made only of other libraries.
