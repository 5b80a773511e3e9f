<?xml version="1.0" encoding="UTF-8"?>
<!-- A small report layout for the tests: a picture, the sample name and a table. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
	<xsl:output method="html" encoding="UTF-8"/>
	<xsl:template match="/root">
		<html>
			<head><title>Отчёт</title></head>
			<body>
				<xsl:if test="picture != ''">
					<img src="data:image/png;base64,{picture}"/>
				</xsl:if>
				<p><xsl:value-of select="sample/name"/></p>
				<table border="1">
					<xsl:for-each select="row">
						<tr><td><xsl:value-of select="@n"/></td><td><xsl:value-of select="."/></td></tr>
					</xsl:for-each>
				</table>
			</body>
		</html>
	</xsl:template>
</xsl:stylesheet>
