<?xml version="1.0" encoding="UTF-8"?>
<!-- A style sheet that tries to write a file beside its result. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
	<xsl:output method="html" encoding="UTF-8"/>
	<xsl:template match="/">
		<xsl:document href="{/root/target}" method="text">planted</xsl:document>
		<html><body>report</body></html>
	</xsl:template>
</xsl:stylesheet>
