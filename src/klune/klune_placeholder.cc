namespace klune {}
