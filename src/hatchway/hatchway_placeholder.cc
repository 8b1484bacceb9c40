namespace hatchway {}
